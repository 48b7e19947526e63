// Reading the EDS folder once, in the background or on first need, and sharing the result.
#include "core/eds_library_loader.h"

namespace quillmar {

EdsLibraryLoader::EdsLibraryLoader(WideString folder, bool with_built_in)
    : folder_(std::move(folder)), with_built_in_(with_built_in) {}

EdsLibraryLoader::~EdsLibraryLoader() {
  if (reader_.joinable()) reader_.join();
}

void EdsLibraryLoader::ReadAndPublish() {
  auto library = std::make_shared<EdsLibrary>();
  library->Load(folder_.view(), with_built_in_);
  {
    std::lock_guard lock(mutex_);
    library_ = std::move(library);
    state_ = State::kRead;
  }
  published_.notify_all();
}

void EdsLibraryLoader::LoadInBackground(std::function<void()> ready) {
  {
    std::lock_guard lock(mutex_);
    if (state_ != State::kNotStarted) return;
    state_ = State::kReading;
  }
  reader_ = std::thread([this, ready = std::move(ready)] {
    ReadAndPublish();
    if (ready) ready();
  });
}

std::shared_ptr<const EdsLibrary> EdsLibraryLoader::Wait() {
  std::unique_lock lock(mutex_);
  if (state_ == State::kNotStarted) {
    state_ = State::kReading;
    lock.unlock();
    ReadAndPublish();
    lock.lock();
  }
  published_.wait(lock, [this] { return state_ == State::kRead; });
  return library_;
}

std::shared_ptr<const EdsLibrary> EdsLibraryLoader::Current() const {
  std::lock_guard lock(mutex_);
  return library_;
}

bool EdsLibraryLoader::Import(std::u16string_view source) {
  auto next = std::make_shared<EdsLibrary>(*Wait());
  if (!next->Import(source, folder_.view())) return false;
  std::lock_guard lock(mutex_);
  library_ = std::move(next);
  return true;
}

}  // namespace quillmar
