// A doubly linked list of items that carry their own links, guarded by one lock.
#pragma once

#include <mutex>

namespace quillmar::ui {

// Anything that can wait in a locked list; the list deletes it through the virtual destructor.
class QueueItem {
 public:
  QueueItem() = default;
  virtual ~QueueItem() = default;
  QueueItem(const QueueItem&) = delete;
  QueueItem& operator=(const QueueItem&) = delete;

 private:
  friend class LockedList;
  QueueItem* newer_ = nullptr;
  QueueItem* older_ = nullptr;
};

class LockedList {
 public:
  LockedList() = default;
  ~LockedList() { DeleteAll(); }
  LockedList(const LockedList&) = delete;
  LockedList& operator=(const LockedList&) = delete;

  // The lock may be taken again by the thread that holds it.
  void Lock() { mutex_.lock(); }
  void Unlock() { mutex_.unlock(); }

  void PushNewest(QueueItem* item);
  void PushOldest(QueueItem* item);
  QueueItem* Oldest();
  QueueItem* Newer(QueueItem* item);
  // 1 when the item was in the list.
  int Remove(QueueItem* item);
  bool IsEmpty();
  void DeleteAll();

 private:
  std::recursive_mutex mutex_;
  QueueItem* oldest_ = nullptr;
  QueueItem* newest_ = nullptr;
};

}  // namespace quillmar::ui
