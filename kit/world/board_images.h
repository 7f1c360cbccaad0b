// Where the kit's boards come from. A BoardMaker builds each kind of board; the
// one used today loads host builds of the firmwares as shared objects, each with
// its own virtual chip and its own copy of everything it links, so that the two
// firmwares' identically named globals never meet. An emulated chip image can be
// another maker behind the same interface.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "world/board.h"

namespace kit {

class SharedLibrary;

// Deletes a board inside its image, then lets the image go.
struct ImageBoardDeleter {
  std::shared_ptr<const SharedLibrary> library;
  void operator()(Board* board) const;
};

template <typename Kind>
using BoardPtr = std::unique_ptr<Kind, ImageBoardDeleter>;

class BoardMaker {
 public:
  BoardMaker() = default;
  BoardMaker(const BoardMaker&) = delete;
  BoardMaker& operator=(const BoardMaker&) = delete;
  virtual ~BoardMaker() = default;

  // Each throws std::runtime_error with the reason when the board cannot be made.
  virtual BoardPtr<Beacon> beacon(const BoardSetup& setup) = 0;
  virtual BoardPtr<Locator> locator(const BoardSetup& setup) = 0;
};

// A shared object opened with its symbols kept to itself (RTLD_LOCAL).
class SharedLibrary {
 public:
  explicit SharedLibrary(const std::filesystem::path& path);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The address of an exported symbol, or null.
  [[nodiscard]] void* symbol(const char* name) const;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  void* handle_;
};

// The chip images of this build's stm32 preset (txunit.elf, rxunit.elf).
std::filesystem::path beaconChipImage();
std::filesystem::path locatorChipImage();

// The boards with the host builds of the two firmwares. One image holds one board
// at a time: a second board of the same kind needs a second copy of the file. A
// board may run its firmware's chip image on the emulated core instead.
class HostImages final : public BoardMaker {
 public:
  // The images this build made.
  HostImages();
  HostImages(std::filesystem::path beaconImage, std::filesystem::path locatorImage);

  BoardPtr<Beacon> beacon(const BoardSetup& setup) override;
  BoardPtr<Locator> locator(const BoardSetup& setup) override;

  [[nodiscard]] const std::filesystem::path& beaconImage() const { return beaconImage_; }
  [[nodiscard]] const std::filesystem::path& locatorImage() const { return locatorImage_; }

  // The chip image each board runs from now on; an empty path: the host build.
  void useChipImages(std::filesystem::path beacon, std::filesystem::path locator);

 private:
  std::filesystem::path beaconImage_;
  std::filesystem::path locatorImage_;
  std::filesystem::path beaconChipImage_;
  std::filesystem::path locatorChipImage_;
};

}  // namespace kit
