#pragma once

#include <stdexcept>
#include <string>

namespace nuvel {

// Thrown for programming and definition errors.
class implementation_error : public std::exception {
  public:
    explicit implementation_error(const std::string& message);
    // `function` is kept, not copied: pass a literal.
    implementation_error(const std::string& message, const char* function, int line);

    const char* what() const noexcept override;
    const char* function() const noexcept { return function_; }
    int line() const noexcept { return line_; }

  private:
    std::string message_;
    const char* function_ = nullptr;
    int line_ = 0;
};

}  // namespace nuvel
