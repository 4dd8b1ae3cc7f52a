# Writes the header that names the revision this program is built from; run at every build, it rewrites the header
# only when the revision changed, so that a new commit (or a change to an uncommitted tree) reaches the program
# without configuring again, and an unchanged one rebuilds nothing.
#   cmake -DSOURCE_DIR=<tree> -DOUTPUT=<header> [-DGIT=<git>] -P WriteBuildId.cmake
# The revision is empty where the tree is no repository git can read (an unpacked archive, or a git worktree whose
# repository lies outside the build's sight); the program then says it was built without version control.
set(id "")
if(GIT)
    execute_process(
        COMMAND ${GIT} -c safe.directory=* -C ${SOURCE_DIR} describe --always --dirty --abbrev=10
        OUTPUT_VARIABLE id
        RESULT_VARIABLE result
        ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT result EQUAL 0)
        set(id "")
    endif()
endif()
set(content "#pragma once\n\n#define QELO_BUILD_ID \"${id}\"\n")
set(previous "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} previous)
endif()
if(NOT previous STREQUAL content)
    file(WRITE ${OUTPUT} "${content}")
endif()
