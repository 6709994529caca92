#pragma once

// Runs a helper program as a child process driven line by line: its standard input and
// output are pipes; its standard error goes to the test's own. Every read is bounded.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace testsupport {

class PipedChild {
  public:
    PipedChild() = default;
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;
    ~PipedChild() { Kill(); }

    // Starts argv[0] (a path) with argv. False when it cannot be started.
    bool Start(const std::vector<std::string>& argv) {
        signal(SIGPIPE, SIG_IGN);  // a child that died must fail the write, not the test
        int in[2] = {-1, -1};
        int out[2] = {-1, -1};
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            CloseAll(in, out);
            return false;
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
        const int spawned = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        if (spawned != 0) {
            pid_ = -1;
            close(in[1]);
            close(out[0]);
            return false;
        }
        input_ = in[1];
        output_ = out[0];
        return true;
    }

    bool WriteLine(const std::string& line) {
        const std::string text = line + "\n";
        std::size_t done = 0;
        while (input_ >= 0 && done < text.size()) {
            const ssize_t n = write(input_, text.data() + done, text.size() - done);
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return done == text.size();
    }

    // The next line of standard output without its line feed; false at end of output or
    // when none came within `limit`.
    bool ReadLine(std::string& line, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const std::string::size_type end = buffered_.find('\n');
            if (end != std::string::npos) {
                line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (output_ < 0 || left.count() <= 0) {
                return false;
            }
            pollfd fd = {output_, POLLIN, 0};
            if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                continue;
            }
            char chunk[256];
            const ssize_t n = read(output_, chunk, sizeof(chunk));
            if (n <= 0) {
                return false;
            }
            buffered_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Closes standard input, so the child sees end of input.
    void CloseInput() {
        if (input_ >= 0) {
            close(input_);
            input_ = -1;
        }
    }

    // The exit status once the child ended within `limit`; -1 otherwise (it is still running).
    int Wait(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return -1;
            }
            pollfd none = {-1, 0, 0};
            poll(&none, 0, 10);
        }
        return -1;
    }

    void Kill() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        CloseInput();
        if (output_ >= 0) {
            close(output_);
            output_ = -1;
        }
    }

    pid_t Pid() const { return pid_; }

  private:
    static void CloseAll(int (&in)[2], int (&out)[2]) {
        for (int fd : {in[0], in[1], out[0], out[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
};

}  // namespace testsupport
