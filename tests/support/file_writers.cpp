/*
 * Builds TFileWriter callbacks that pass writes on to WriteToDescriptor and add faults on the way:
 * a per-file byte quota that ends in ENOSPC or a short count, or a signal sent when a chosen file
 * is first written. Each lambda keeps its counts in shared_ptr maps, so copies of one writer share
 * the counts and the file order.
 */
#include "tests/support/file_writers.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <set>
#include <string>

TFileWriter FullDiskWriter(int64_t bytesPerFile, bool shortWrite, int firstFullFile)
{
    auto written = std::make_shared<std::map<std::string, int64_t>>();
    auto order = std::make_shared<std::map<std::string, int>>();
    return [=](int fd, const void* buffer, size_t count, const std::string& fileName) {
        // emplace leaves an existing entry alone, so a file's number is how many distinct names
        // were written before its first write.
        const int number = order->emplace(fileName, static_cast<int>(order->size())).first->second;
        if (number < firstFullFile)
            return WriteToDescriptor(fd, buffer, count, fileName);
        int64_t& done = (*written)[fileName];
        const int64_t room = std::max<int64_t>(bytesPerFile - done, 0);
        // Example: bytesPerFile 100, done 90, count 30 gives room 10, so 10 bytes are written and
        // the rest fail or come back short.
        const size_t allowed = static_cast<int64_t>(count) > room ? static_cast<size_t>(room) : count;
        const size_t taken = WriteToDescriptor(fd, buffer, allowed, fileName);
        done += static_cast<int64_t>(taken);
        if (allowed < count && !shortWrite)
            throw EInOutError::FromErrno(ENOSPC, fileName);
        return taken;
    };
}

TFileWriter SignalingWriter(int fileNumber, int signal)
{
    auto seen = std::make_shared<std::set<std::string>>();
    return [=](int fd, const void* buffer, size_t count, const std::string& fileName) {
        // insert returns true only on a name's first write, so the signal fires once, on the
        // (fileNumber + 1)-th distinct file.
        if (seen->insert(fileName).second && static_cast<int>(seen->size()) == fileNumber + 1)
            ::kill(::getpid(), signal);
        return WriteToDescriptor(fd, buffer, count, fileName);
    };
}
