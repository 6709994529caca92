# Wide string, text joining and formatting, local time, Base64 and thread helpers.
target_sources(common PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/../source/NVString.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../source/Utility.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../04unix/Utility_Unix.cpp)
