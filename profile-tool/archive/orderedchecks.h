// Checks numbered items on several threads at once with the result of checking them one after the
// other: the items are taken in rising order, and once one fails no further one is taken, so the
// failure told is the one with the lowest number. The read-back after a backup checks the
// archive's entries so, each thread with the archive opened for itself.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kestrelle {

// The check of one thread: the problem with the item, empty when it holds.
using TItemCheck = std::function<std::string(size_t item)>;

// problems holds one text per item; one filled beforehand is a problem found already, and the item
// is not checked. makeCheck runs once on each thread and gives that thread's check; what it raises
// ends the checks, and its text is the result. wait runs on the calling thread while it waits for
// the others, at least every few hundredths of a second: the window's message pump. Whatever wait
// raises passes to the caller once the threads have ended. The result is the first problem in the
// order of the items, or empty.
std::string CheckInOrder(std::vector<std::string>& problems, unsigned threads,
                         const std::function<TItemCheck()>& makeCheck, const std::function<void()>& wait);

}  // namespace kestrelle
