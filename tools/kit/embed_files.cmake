# Writes the tables of embedded_files.h as C++: each file's bytes as a string literal.
#   cmake -DOUTPUT=file.cpp -DPAGES="name|path;..." -DSCENARIOS="name|path;..." -P embed_files.cmake
# A file's media type follows from its extension.

set(type_of_.html "text/html; charset=utf-8")
set(type_of_.css "text/css; charset=utf-8")
set(type_of_.js "text/javascript; charset=utf-8")
set(type_of_.svg "image/svg+xml")
set(type_of_.txt "text/plain; charset=utf-8")

function(table_of var function entries)
  set(arrays "")
  set(rows "")
  set(index 0)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    list(GET parts 1 path)
    get_filename_component(extension "${path}" LAST_EXT)
    set(type "${type_of_${extension}}")
    if(type STREQUAL "")
      message(FATAL_ERROR "embed_files: no media type for ${path}")
    endif()
    file(READ "${path}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    # Forty bytes a line, each as \xHH: no byte can run into the next.
    string(REPEAT "[0-9a-f]" 80 line)
    string(REGEX REPLACE "(${line})" "\\1|" escaped "${hex}")
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${escaped}")
    string(REGEX REPLACE "\\|$" "" escaped "${escaped}")
    string(REPLACE "|" "\"\n    \"" escaped "${escaped}")
    get_filename_component(source "${path}" NAME)
    string(APPEND arrays "// ${source}\nconstexpr std::string_view k${function}${index}{\n    \"${escaped}\",\n    ${size}};\n")
    string(APPEND rows "      {\"${name}\", \"${type}\", k${function}${index}},\n")
    math(EXPR index "${index} + 1")
  endforeach()
  set(${var} "${arrays}\nconstexpr std::array<EmbeddedFile, ${index}> k${function}Table{{\n${rows}}};\n\n" PARENT_SCOPE)
endfunction()

table_of(pages Pages "${PAGES}")
table_of(scenarios Scenarios "${SCENARIOS}")

file(WRITE "${OUTPUT}.new" "// Made by tools/kit/embed_files.cmake from the files named below: edit those, not this.
#include <array>

#include \"embedded_files.h\"

namespace kit {

namespace {

${pages}${scenarios}}  // namespace

std::span<const EmbeddedFile> pageFiles() { return kPagesTable; }
std::span<const EmbeddedFile> bundledScenarios() { return kScenariosTable; }

}  // namespace kit
")
# Rewritten only when it changed, so that nothing is compiled again for nothing.
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
