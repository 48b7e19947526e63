// Insertion, removal and iteration of the locked list, each under its lock.
#include "ui/locked_list.h"

namespace quillmar::ui {

// Chains items through their own links from oldest_ to newest_, so an item can be in one list at a
// time. Both ends are null together when the list is empty. Each call locks only for itself; a
// caller that walks with Oldest and Newer holds Lock throughout to keep the chain still.
void LockedList::PushNewest(QueueItem* item) {
  if (!item) return;
  std::lock_guard lock(mutex_);
  item->newer_ = nullptr;
  item->older_ = newest_;
  if (newest_) newest_->newer_ = item;
  newest_ = item;
  if (!oldest_) oldest_ = item;
}

void LockedList::PushOldest(QueueItem* item) {
  if (!item) return;
  std::lock_guard lock(mutex_);
  item->older_ = nullptr;
  item->newer_ = oldest_;
  if (oldest_) oldest_->older_ = item;
  oldest_ = item;
  if (!newest_) newest_ = item;
}

QueueItem* LockedList::Oldest() {
  std::lock_guard lock(mutex_);
  return oldest_;
}

QueueItem* LockedList::Newer(QueueItem* item) {
  std::lock_guard lock(mutex_);
  return item ? item->newer_ : nullptr;
}

int LockedList::Remove(QueueItem* item) {
  if (!item) return 0;
  std::lock_guard lock(mutex_);
  // The search by address leaves an item that is not linked here untouched.
  QueueItem* found = oldest_;
  while (found && found != item) found = found->newer_;
  if (!found) return 0;
  if (item->older_) item->older_->newer_ = item->newer_;
  else oldest_ = item->newer_;
  if (item->newer_) item->newer_->older_ = item->older_;
  else newest_ = item->older_;
  item->newer_ = item->older_ = nullptr;
  return 1;
}

bool LockedList::IsEmpty() {
  std::lock_guard lock(mutex_);
  return oldest_ == nullptr;
}

void LockedList::DeleteAll() {
  std::lock_guard lock(mutex_);
  QueueItem* item = oldest_;
  // Emptied first, so an item's destructor that calls back finds an empty list.
  oldest_ = newest_ = nullptr;
  while (item) {
    QueueItem* next = item->newer_;
    delete item;
    item = next;
  }
}

}  // namespace quillmar::ui
