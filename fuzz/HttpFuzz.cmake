# The HTTP reader's target. HttpResponse is plain C++, so its source goes in as it is,
# instrumented with the rest; libcurl, which frames the transfer in the program, is not
# needed here.
if(NOT TARGET fuzz_HttpFuzz)
  add_executable(fuzz_HttpFuzz HttpFuzz.cpp)
  target_compile_options(fuzz_HttpFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(fuzz_HttpFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
endif()
target_sources(fuzz_HttpFuzz PRIVATE ${PROJECT_SOURCE_DIR}/platform/HttpResponse.cpp)
target_include_directories(fuzz_HttpFuzz PRIVATE ${PROJECT_SOURCE_DIR})
