#pragma once

#include <string>

namespace printerIO {

// The printer search.
class ISearchPrinter {
  public:
    // Whether the UTF-8 queue name is one of the models whose USB printers may be monitored
    // without coordinating with the maker's other monitoring program. Exact and case-sensitive.
    static bool HasGENNV(const std::string& queueName);
};

}  // namespace printerIO
