# Trace log (POSIX file handling). The locked map is header-only.
target_sources(common PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/04unix/Logger.cpp)
