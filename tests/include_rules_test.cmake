# Feeds the include check (cmake/check_includes.cmake) a small tree with one
# file for each kind of fault and some that are allowed, and checks that it
# fails naming exactly the faulty files; then that the tree without them
# passes.
#   cmake -DCHECK=<check_includes.cmake> -DWORK=<scratch folder> -P include_rules_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")

# Each entry: path|the file's one line (no ";": it would split the list).
set(faulty
  "base/bad.h|#include \"platform/environment.h\""
  "bridge/angle.cc|#include <app/app.h>"
  "bridge/parent.cc|#include \"../base/result.h\""
  "content/plugin.cc|#include \"updater/update_checker.h\""
  "platform/neutral.cc|#include \"platform/linux/thing.h\""
  "platform/linux/cross.cc|#include \"platform/windows/utf16.h\""
  "platform/windows/cross.cc|#include \"platform/linux/gtk.h\""
  "updater/internal.cc|#include \"platform/linux/gtk.h\""
  "updater/names.cc|void f() { zolvi::opener::open_url() }"
  "opener/names.cc|  return updater::plugin()  // updater::plugin"
  "bench/app.cc|#include \"app/app.h\""
  "newthing/a.cc|#include \"base/result.h\""
  "updater/thread.cc|  auto worker = std::thread([] {})"
  "bridge/named.cc|  std::thread worker(run)"
  "app/jthread.cc|  std::jthread{run}"
  "platform/linux/own.cc|  pthread_create(&thread, nullptr, run, nullptr)"
)
set(expected
  "base/bad.h: #include \"platform/environment.h\" (base may include: base)"
  "bridge/angle.cc: #include <app/app.h> (our headers are included with quotes)"
  "bridge/parent.cc: #include \"../base/result.h\" (write our includes from the top: folder/file.h)"
  "content/plugin.cc: #include \"updater/update_checker.h\" (content may include: base;content;platform-neutral)"
  "platform/neutral.cc: #include \"platform/linux/thing.h\" (neutral platform code includes linux code)"
  "platform/linux/cross.cc: #include \"platform/windows/utf16.h\" (linux platform code includes windows code)"
  "platform/windows/cross.cc: #include \"platform/linux/gtk.h\" (windows platform code includes linux code)"
  "updater/internal.cc: #include \"platform/linux/gtk.h\" (updater may include: base;bridge;updater;platform-neutral)"
  "updater/names.cc: names opener:: (only app/ names a plug-in)"
  "opener/names.cc: names updater:: (only app/ names a plug-in)"
  "bench/app.cc: #include \"app/app.h\" (nothing includes app)"
  "newthing/: a folder of C++ that is no known subsystem and no registered plug-in"
  "updater/thread.cc: makes a thread of its own (start it with platform::start_thread)"
  "bridge/named.cc: makes a thread of its own (start it with platform::start_thread)"
  "app/jthread.cc: makes a thread of its own (start it with platform::start_thread)"
  "platform/linux/own.cc: makes a thread of its own (start it with platform::start_thread)"
)
set(allowed
  "base/ok.h|#include \"base/result.h\""
  "platform/linux/ok.cc|#include \"platform/linux/thing.h\""
  "platform/linux/neutral.cc|#include \"platform/environment.h\""
  "platform/neutral_ok.cc|#include \"platform/environment.h\""
  "updater/ok.cc|#include \"platform/environment.h\""
  "updater/test_ok.cc|#include \"platform/testing/child_report.h\""
  "updater/own.cc|updater::Thing x  // named in its own plug-in"
  "updater/comment.cc|// opener:: and updater:: in a comment are no fault"
  "opener/ok.cc|#include \"bridge/plugin.h\""
  "app/ok.cc|#include \"platform/linux/gtk.h\""
  "app/names.cc|auto p = zolvi::updater::plugin()"
  "tests/ok.cc|#include \"platform/windows/utf16.h\""
  "build-x/a.cc|#include \"app/app.h\""
  "build-x/CMakeCache.txt|"
  "page/readme.txt|not C++"
  "updater/member.h|  std::thread thread_  // kept, made by platform::start_thread"
  "updater/started.cc|  thread_ = platform::start_thread([] {})  // not std::thread(...)"
  "bridge/worker_test.cc|  std::thread worker([] {})"
  "updater/testing/helper.h|  std::thread([] {}).join()"
  "platform/linux/thread_linux.cc|  pthread_create(&thread, nullptr, run, nullptr)"
  "bench/load.cc|  std::thread([] {}).join()"
  "base/starter.h|using Start = std::function<std::thread(std::function<void()>)>"
)

function(write_entries entries)
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} path)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${entry}" ${start} -1 line)
    file(WRITE "${WORK}/${path}" "${line}\n")
  endforeach()
endfunction()

function(run_check out_result out_output)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} "-DPLUGINS=updater;opener" -P ${CHECK}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_output} "${output}" PARENT_SCOPE)
endfunction()

write_entries("${allowed}")
write_entries("${faulty}")
run_check(result output)
set(failures "")
if(result EQUAL 0)
  string(APPEND failures "the check passed a tree with faults\n")
endif()
# message() wraps long lines; compare on one line.
string(REGEX REPLACE "[ \n]+" " " flat "${output}")
foreach(line IN LISTS expected)
  string(FIND "${flat}" "${line}" at)
  if(at EQUAL -1)
    string(APPEND failures "not reported: ${line}\n")
  endif()
endforeach()
foreach(entry IN LISTS allowed)
  string(REGEX REPLACE "\\|.*$" "" path "${entry}")
  string(FIND "${flat}" " ${path}:" at)
  if(NOT at EQUAL -1)
    string(APPEND failures "reported although allowed: ${path}\n")
  endif()
endforeach()

# Without the faulty files the same tree passes.
foreach(entry IN LISTS faulty)
  string(REGEX REPLACE "\\|.*$" "" path "${entry}")
  file(REMOVE "${WORK}/${path}")
endforeach()
file(REMOVE_RECURSE "${WORK}/newthing")
run_check(result clean_output)
if(NOT result EQUAL 0)
  string(APPEND failures "the check failed a tree without faults:\n${clean_output}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}\nThe check said:\n${output}")
endif()
