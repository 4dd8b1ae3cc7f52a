# qelo_add_test(<name> LABEL <unit|widget|x11|audio|session|media|engine>… SOURCES <files…> LIBRARIES <targets…>)
#
# Builds one Qt Test executable and registers it with CTest under its labels:
#   widget  runs on Qt's offscreen platform;
#   x11     runs inside a private Xvfb that the test run starts and stops;
#   audio   runs against a private PulseAudio daemon with a null sink that the test run starts and stops.
#   session runs as an unprivileged user with a runtime folder, session bus and sound server of its own.
#   sway    runs as such a user inside a headless sway with XWayland (a Wayland desktop) that the test run
#           starts and stops.
# A test labelled both x11 and audio gets both: the sound server runs inside the X server's lifetime.
set(QELO_HARNESS_DIR ${PROJECT_SOURCE_DIR}/tests/harness)

# The loopback hub that tests in several folders link serves over Qt HTTP Server; finding it here, at the top,
# lets every folder that links the hub resolve its targets.
find_package(Qt6 REQUIRED COMPONENTS HttpServer)

function(qelo_add_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LABEL;SOURCES;LIBRARIES" ${ARGN})
    if(NOT ARG_LABEL)
        message(FATAL_ERROR "qelo_add_test(${name}) needs a LABEL")
    endif()
    qt_add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBRARIES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)

    set(command $<TARGET_FILE:${name}>)
    set(platform offscreen)
    if("audio" IN_LIST ARG_LABEL)
        set(command ${QELO_HARNESS_DIR}/with-pulseaudio.sh ${command})
    endif()
    if("session" IN_LIST ARG_LABEL)
        set(command ${QELO_HARNESS_DIR}/with-user-session.sh ${command})
    endif()
    if("x11" IN_LIST ARG_LABEL)
        set(command ${QELO_HARNESS_DIR}/with-xvfb.sh ${command})
        set(platform xcb)
    endif()
    if("sway" IN_LIST ARG_LABEL)
        set(command ${QELO_HARNESS_DIR}/with-sway.sh ${command})
        set(platform xcb)
    endif()
    add_test(NAME ${name} COMMAND ${command})

    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    # Qt Test stops a single test function after five minutes of its own; the whole test's limit is the one
    # that counts, so a slow function on a busy machine is not cut off before it.
    math(EXPR function_timeout_ms "${ARG_TIMEOUT} * 1000")
    set_tests_properties(${name} PROPERTIES
        LABELS "${ARG_LABEL}"
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=${platform};QTEST_FUNCTION_TIMEOUT=${function_timeout_ms};QELO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data;ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${QELO_HARNESS_DIR}/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${QELO_HARNESS_DIR}/ubsan.supp")
endfunction()
