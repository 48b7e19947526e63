// The EDS folder read once and shared: on a thread of its own when asked to, else by the first
// caller that needs it, while everyone else who asks meanwhile waits for that one read.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/eds_library.h"
#include "text/wide_string.h"

namespace quillmar {

// The library a read published stays as it is (callers may keep it and look up in it from any
// thread); an import publishes a new one.
class EdsLibraryLoader {
 public:
  explicit EdsLibraryLoader(WideString folder, bool with_built_in = true);
  // Waits for a read that runs.
  ~EdsLibraryLoader();
  EdsLibraryLoader(const EdsLibraryLoader&) = delete;
  EdsLibraryLoader& operator=(const EdsLibraryLoader&) = delete;

  // Starts the read on a thread of its own unless one was started or done; `ready` is then
  // called on that thread once the library is published (the window posts it to its thread).
  void LoadInBackground(std::function<void()> ready = {});
  // The library: read here when nobody started it, waited for when a read runs.
  std::shared_ptr<const EdsLibrary> Wait();
  // The library once it is read, else nullptr; never waits.
  std::shared_ptr<const EdsLibrary> Current() const;
  // Copies the file into the folder (see EdsLibrary::Import) and publishes the library read
  // anew; false, and nothing changed, when the file is no EDS file it can read.
  bool Import(std::u16string_view source);
  // The folder it reads, where imported files are copied to.
  const WideString& folder() const { return folder_; }

 private:
  enum class State { kNotStarted, kReading, kRead };
  // Reads the folder and publishes it; called by whoever moved the state to kReading.
  void ReadAndPublish();

  const WideString folder_;
  const bool with_built_in_;
  mutable std::mutex mutex_;
  std::condition_variable published_;
  State state_ = State::kNotStarted;
  std::shared_ptr<const EdsLibrary> library_;
  std::thread reader_;
};

}  // namespace quillmar
