# What the About page shows of this build: the revision of the source tree, read from version control when the
# build is configured (empty when the tree is not a repository the build can read, e.g. an unpacked archive or a
# git worktree whose repository lies outside the build's sight), and the product's web site when one is given.
set(QELO_WEBSITE "" CACHE STRING "The product's web site (https), linked from the About page")
set(QELO_UPDATE_FEED "" CACHE STRING "Address of the update feed the program checks")

set(QELO_BUILD_ID "")
find_package(Git QUIET)
if(GIT_FOUND)
    execute_process(
        COMMAND ${GIT_EXECUTABLE} -c safe.directory=* -C ${PROJECT_SOURCE_DIR} describe --always --dirty --abbrev=10
        OUTPUT_VARIABLE QELO_BUILD_ID
        RESULT_VARIABLE QELO_GIT_RESULT
        ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT QELO_GIT_RESULT EQUAL 0)
        set(QELO_BUILD_ID "")
    endif()
endif()
