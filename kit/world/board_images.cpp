#include "world/board_images.h"

#include <dlfcn.h>

#include <stdexcept>

#include "world/board_entry.h"

namespace kit {

void ImageBoardDeleter::operator()(Board* board) const {
  delete board;  // NOLINT(cppcoreguidelines-owning-memory): made by the image's entry point
}

SharedLibrary::SharedLibrary(const std::filesystem::path& path)
    : path_(path), handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    throw std::runtime_error("cannot load board image " + path.string() + ": " +
                             (reason != nullptr ? reason : "unknown reason"));
  }
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

void* SharedLibrary::symbol(const char* name) const { return dlsym(handle_, name); }

namespace {

template <typename Kind, typename Entry>
BoardPtr<Kind> makeFrom(const std::filesystem::path& image, const char* entryName, BoardSetup setup,
                        const std::filesystem::path& chipImage) {
  if (!chipImage.empty()) {
    setup.chipImage = chipImage.c_str();
  }
  auto library = std::make_shared<const SharedLibrary>(image);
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
  return BoardPtr<Kind>(board, ImageBoardDeleter{std::move(library)});
}

}  // namespace

std::filesystem::path beaconChipImage() { return KIT_TXUNIT_ELF; }

std::filesystem::path locatorChipImage() { return KIT_RXUNIT_ELF; }

HostImages::HostImages() : HostImages(KIT_BEACON_IMAGE, KIT_LOCATOR_IMAGE) {}

HostImages::HostImages(std::filesystem::path beaconImage, std::filesystem::path locatorImage)
    : beaconImage_(std::move(beaconImage)), locatorImage_(std::move(locatorImage)) {}

BoardPtr<Beacon> HostImages::beacon(const BoardSetup& setup) {
  return makeFrom<Beacon, BeaconEntry>(beaconImage_, kBeaconEntryName, setup, beaconChipImage_);
}

BoardPtr<Locator> HostImages::locator(const BoardSetup& setup) {
  return makeFrom<Locator, LocatorEntry>(locatorImage_, kLocatorEntryName, setup, locatorChipImage_);
}

void HostImages::useChipImages(std::filesystem::path beacon, std::filesystem::path locator) {
  beaconChipImage_ = std::move(beacon);
  locatorChipImage_ = std::move(locator);
}

}  // namespace kit
