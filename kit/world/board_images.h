// Where the kit's boards come from. A BoardMaker builds each kind of board; the
// one used today loads host builds of the firmwares as shared objects, each with
// its own virtual chip and its own copy of everything it links, so that the two
// firmwares' identically named globals never meet. Loading one file twice gives
// the same object with the same globals, so every board after the first of its
// kind is loaded from a private copy of the file: each has RAM of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "world/board.h"

namespace kit {

class SharedLibrary;
class ScratchDirectory;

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
  // Opens a copy of `path` made in `copies`, so that it shares nothing with any other
  // opening of the file; the copy is removed when the library closes.
  SharedLibrary(const std::filesystem::path& path, std::shared_ptr<ScratchDirectory> copies);
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;
  ~SharedLibrary();

  // The address of an exported symbol, or null.
  [[nodiscard]] void* symbol(const char* name) const;
  // The file it was opened from: the copy, for a private copy.
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::shared_ptr<ScratchDirectory> copies_;
  std::filesystem::path path_;
  void* handle_;
};

// The chip images of this build's stm32 preset (txunit.elf, rxunit.elf).
std::filesystem::path beaconChipImage();
std::filesystem::path locatorChipImage();

// The boards with the host builds of the two firmwares. One image holds one board
// at a time, so the board set up as instance 0 of its kind loads the image file
// itself and every other board a private copy, made in a temporary directory that
// goes when the maker and the boards are gone. A board may run its firmware's chip
// image on the emulated core instead.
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
  [[nodiscard]] std::shared_ptr<const SharedLibrary> open(const std::filesystem::path& image, const BoardSetup& setup);

  std::filesystem::path beaconImage_;
  std::filesystem::path locatorImage_;
  std::shared_ptr<ScratchDirectory> copies_;  // made when the first copy is needed
  std::filesystem::path beaconChipImage_;
  std::filesystem::path locatorChipImage_;
};

}  // namespace kit
