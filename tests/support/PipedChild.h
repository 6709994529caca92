#pragma once

// Runs a program as a child process driven through pipes: its standard input is written by
// the test, its standard output and error are collected on reader threads (so a chatty child
// never blocks on a full pipe), and it can be awaited with a bound or killed. A line protocol
// (WriteLine, ReadLine) reads the standard output in order, each read bounded.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TraceLines.h"

extern char** environ;

namespace testsupport {

class PipedChild {
  public:
    // Starts argv[0] (a path) with the test's environment; IsRunning tells whether it started.
    explicit PipedChild(const std::vector<std::string>& argv) {
        // A child that ends early must fail Write, not end the test with SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        int in[2], out[2], err[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 ||
            ::pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<char*> args;
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        ::close(err[1]);
        input_ = in[1];
        if (spawned != 0) {
            pid_ = -1;
        }
        outReader_ = std::thread([this, fd = out[0]] { Collect(fd, output_); });
        errReader_ = std::thread([this, fd = err[0]] { Collect(fd, error_); });
    }

    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;

    // Kills a child still running, then reaps it.
    ~PipedChild() {
        Kill();
        CloseInput();
        if (outReader_.joinable()) {
            outReader_.join();
        }
        if (errReader_.joinable()) {
            errReader_.join();
        }
    }

    bool IsRunning() const { return pid_ > 0 && !reaped_; }
    pid_t Pid() const { return pid_; }

    // Writes `text` to the child's standard input; false when the pipe is closed or broken.
    bool Write(const std::string& text) {
        const char* p = text.data();
        size_t left = text.size();
        while (left > 0 && input_ >= 0) {
            const ssize_t n = ::write(input_, p, left);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            p += n;
            left -= static_cast<size_t>(n);
        }
        return input_ >= 0;
    }

    bool WriteLine(const std::string& line) { return Write(line + "\n"); }

    // The next line of standard output not yet read, without its line feed; false at the end
    // of output or when none came within `limit`.
    bool ReadLine(std::string& line, std::chrono::milliseconds limit) {
        WaitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(mutex_);
                return output_.find('\n', lineStart_) != std::string::npos || outputEnded_;
            },
            limit);
        std::lock_guard<std::mutex> lock(mutex_);
        const std::string::size_type end = output_.find('\n', lineStart_);
        if (end == std::string::npos) {
            return false;
        }
        line = output_.substr(lineStart_, end - lineStart_);
        lineStart_ = end + 1;
        return true;
    }

    // End of input for the child.
    void CloseInput() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
    }

    // Waits at most `limit` for the child to end. Its exit status, 128 + the signal that ended
    // it, or -1 when it still runs after `limit` (it is then left running).
    int Wait(std::chrono::milliseconds limit) {
        if (pid_ <= 0) {
            return -1;
        }
        if (!reaped_) {
            int status = 0;
            const bool done =
                WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
            if (!done) {
                return -1;
            }
            reaped_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        return status_;
    }

    // SIGKILL to a child still running, and its reaping.
    void Kill() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            reaped_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }

    // What the child wrote so far to standard output / standard error.
    std::string Output() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_;
    }
    std::string Error() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

    // Waits at most `limit` until the standard output holds `text`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds limit) const {
        return WaitUntil([&] { return Output().find(text) != std::string::npos; }, limit);
    }

  private:
    void Collect(int fd, std::string& into) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            into.append(buffer, static_cast<size_t>(n));
        }
        ::close(fd);
        if (&into == &output_) {
            std::lock_guard<std::mutex> lock(mutex_);
            outputEnded_ = true;
        }
    }

    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = -1;
    int input_ = -1;
    mutable std::mutex mutex_;  // guards output_, error_, lineStart_ and outputEnded_
    std::string output_;
    std::string::size_type lineStart_ = 0;  // where the next ReadLine starts in output_
    bool outputEnded_ = false;
    std::string error_;
    std::thread outReader_;
    std::thread errReader_;
};

}  // namespace testsupport
