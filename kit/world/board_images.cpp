/*
 * Makes boards out of shared objects: HostImages opens an image, makeFrom() picks the firmware and
 * calls the image's entry point, and the returned pointer's deleter keeps the library loaded for
 * as long as the board exists. The first board of a kind uses the image file itself; further ones
 * use private copies, so that each has its own set of the image's globals.
 */
#include "world/board_images.h"

#include <dlfcn.h>

#include <stdexcept>

#include "world/board_entry.h"
#include "world/scratch_directory.h"

namespace kit {

// The board's destructor is code inside the image, so the library must still be loaded while this
// runs.
void ImageBoardDeleter::operator()(Board* board) const {
  delete board;  // NOLINT(cppcoreguidelines-owning-memory): made by the image's entry point
}

// RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a run; RTLD_LOCAL
// keeps one image's symbols from being used to resolve another's.
SharedLibrary::SharedLibrary(const std::filesystem::path& path)
    : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error("cannot load board image " + path.string() + ": " +
                             (reason != nullptr ? reason : "unknown reason"));
  }
}

namespace {

// Loading the same file twice gives the same library with the same globals; a copy under a fresh
// name counts as a separate one.
std::filesystem::path privateCopy(const std::filesystem::path& path, ScratchDirectory& copies) {
  std::filesystem::path copy = copies.freshName(path.stem().string(), path.extension().string());
  std::error_code error;
  std::filesystem::copy_file(path, copy, error);
  if (error) {
    throw std::runtime_error("cannot copy board image " + path.string() + " to " + copy.string() + ": " +
                             error.message());
  }
  return copy;
}

}  // namespace

// Each initializer uses the one before it, so the members have to be declared in this order:
// copies_, path_, handle_.
SharedLibrary::SharedLibrary(const std::filesystem::path& path, std::shared_ptr<ScratchDirectory> copies)
    : copies_(std::move(copies)),
      path_(privateCopy(path, *copies_)),
      handle_(dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    // The destructor does not run when a constructor throws, so the copy is removed here.
    std::filesystem::remove(path_);
    throw std::runtime_error("cannot load board image " + path.string() + " (copied to " + path_.string() +
                             "): " + (reason != nullptr ? reason : "unknown reason"));
  }
}

SharedLibrary::~SharedLibrary() {
  dlclose(handle_);
  // copies_ is empty for an image opened in place, which keeps the built image from being deleted.
  if (copies_) {
    std::error_code ignored;  // the directory goes with its last owner in any case
    std::filesystem::remove(path_, ignored);
  }
}

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

namespace {

// `chosen` is the maker's chip image (empty: its host build), `fallback` the
// chip image a board that asks for one runs when the maker has none.
template <typename Kind, typename Entry>
BoardPtr<Kind> makeFrom(std::shared_ptr<const SharedLibrary> library, const std::filesystem::path& image,
                        const char* entryName, BoardSetup setup, const std::filesystem::path& chosen,
                        const std::filesystem::path& fallback) {
  // With no chip image chosen, AsMaker leaves the path empty and so runs the host build, while
  // ChipImage takes the fallback. HostBuild gives null whatever was chosen.
  const std::filesystem::path& chipImage = setup.firmware == Firmware::ChipImage && chosen.empty() ? fallback : chosen;
  // The fallback is a temporary of the caller's, so this pointer is good only until makeFrom()
  // returns.
  setup.chipImage = setup.firmware == Firmware::HostBuild || chipImage.empty() ? nullptr : chipImage.c_str();
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): dlsym hands out functions as data pointers
  const auto entry = reinterpret_cast<Entry>(library->symbol(entryName));
  if (entry == nullptr) {
    throw std::runtime_error(image.string() + " has no entry point " + entryName);
  }
  std::string error;
  Kind* board = entry(&setup, &error);
  if (board == nullptr) {
    throw std::runtime_error(image.string() + ": " + error);
  }
  // Handing the library to the deleter ties its life to the board's. On the throws above, the
  // local pointer lets go of it instead.
  return BoardPtr<Kind>(board, ImageBoardDeleter{std::move(library)});
}

}  // namespace

std::filesystem::path beaconChipImage() { return KIT_TXUNIT_ELF; }

std::filesystem::path locatorChipImage() { return KIT_RXUNIT_ELF; }

HostImages::HostImages() : HostImages(KIT_BEACON_IMAGE, KIT_LOCATOR_IMAGE) {}

HostImages::HostImages(std::filesystem::path beaconImage, std::filesystem::path locatorImage)
    : beaconImage_(std::move(beaconImage)), locatorImage_(std::move(locatorImage)) {}

std::shared_ptr<const SharedLibrary> HostImages::open(const std::filesystem::path& image, const BoardSetup& setup) {
  if (setup.instance == 0) {
    return std::make_shared<const SharedLibrary>(image);
  }
  // The directory is made for the first extra board. The libraries share its ownership, so it
  // stays while any copy is loaded, even after this object is gone.
  if (!copies_) {
    copies_ = std::make_shared<ScratchDirectory>("kit-boards");
  }
  return std::make_shared<const SharedLibrary>(image, copies_);
}

BoardPtr<Beacon> HostImages::beacon(const BoardSetup& setup) {
  return makeFrom<Beacon, BeaconEntry>(open(beaconImage_, setup), beaconImage_, kBeaconEntryName, setup,
                                       beaconChipImage_, beaconChipImage());
}

BoardPtr<Locator> HostImages::locator(const BoardSetup& setup) {
  return makeFrom<Locator, LocatorEntry>(open(locatorImage_, setup), locatorImage_, kLocatorEntryName, setup,
                                         locatorChipImage_, locatorChipImage());
}

// Applies to boards made from now on; an empty path brings back the host build as that kind's
// default.
void HostImages::useChipImages(std::filesystem::path beacon, std::filesystem::path locator) {
  beaconChipImage_ = std::move(beacon);
  locatorChipImage_ = std::move(locator);
}

}  // namespace kit
