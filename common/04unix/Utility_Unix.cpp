/*
 * Formats printf-style text, takes local time stamps, and reports the process id and adjusts the
 * calling thread's priority through POSIX calls. Both formatters return an empty string when
 * formatting fails instead of throwing. The time functions all go through one thread-safe calendar
 * conversion, and the millisecond variant adds its fraction afterwards.
 */
#include "Utility.h"

#include <pthread.h>
#include <sched.h>
#include <sys/time.h>
#include <unistd.h>

#include <boost/thread/thread.hpp>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cwchar>

namespace nuvel {

std::string stringFormatA(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list measure;
    // A va_list is used up by the call that reads it, so the measuring pass and the writing pass
    // each get their own copy.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return std::string();
    }
    // The measured length leaves out the terminator: "%d" with 123 measures 3 and needs 4 bytes.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    va_list write;
    va_copy(write, args);
    std::vsnprintf(buffer.data(), buffer.size(), format, write);
    va_end(write);
    va_end(args);
    return std::string(buffer.data());
}

std::wstring stringFormatW(const wchar_t* format, ...) {
    // vswprintf cannot measure: it reports -1 both for "does not fit" and for an
    // unconvertible character, so every failure doubles the capacity.
    va_list args;
    va_start(args, format);
    std::wstring result;
    // Ten characters fail at 8 and fit at 16. The last capacity tried is 524288, so text longer
    // than 524287 characters gives an empty result.
    for (size_t capacity = 8; capacity < 0x100000; capacity *= 2) {
        std::vector<wchar_t> buffer(capacity, L'\0');
        va_list pass;
        va_copy(pass, args);
        const int written = std::vswprintf(buffer.data(), capacity, format, pass);
        va_end(pass);
        if (written >= 0) {
            result.assign(buffer.data(), static_cast<size_t>(written));
            break;
        }
    }
    va_end(args);
    return result;
}

Time::Time(const timeval& tv) : Time(time_t2tm(tv.tv_sec)) {
    // Integer division drops the rest: 42999 microseconds become 42 milliseconds.
    millisecond = static_cast<int32_t>(tv.tv_usec / 1000);
    hasMillisecond = true;
}

Time Time::Current() {
    const time_t now = std::time(nullptr);
    return Time(time_t2tm(now));
}

Time Time::CurrentMilli() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return Time(now);
}

tm Time::time_t2tm(const time_t& t) {
    // localtime_r: several threads take time stamps at once.
    tm local{};
    localtime_r(&t, &local);
    return local;
}

int GetCurrentPID() {
    return static_cast<int>(getpid());
}

bool ChangeThreadPriority(ThreadPriority priority) {
    // Read once, from whichever thread calls first; later calls from any thread reuse that value.
    static const int DEFAULT_PRIORITY = [] {
        int policy = 0;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        return param.sched_priority;
    }();
    sched_param param{};
    switch (priority) {
        case ThreadPriority::Low:
            param.sched_priority = DEFAULT_PRIORITY - 1;
            break;
        case ThreadPriority::High:
            param.sched_priority = DEFAULT_PRIORITY + 1;
            break;
        default:
            param.sched_priority = DEFAULT_PRIORITY;
            break;
    }
    // SCHED_OTHER takes only priority 0 on Linux; the refusal is ignored.
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    return true;
}

}  // namespace nuvel
