# What the About page shows of this build: the revision of the source tree, read from version control at every build
# (cmake/WriteBuildId.cmake), and the product's web site when one is given.
set(QELO_WEBSITE "" CACHE STRING "The product's web site (https), linked from the About page")
set(QELO_UPDATE_FEED "" CACHE STRING "Address of the update feed the program checks")

find_package(Git QUIET)
set(QELO_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
set(QELO_BUILD_ID_HEADER ${QELO_GENERATED_DIR}/BuildId.h)
set(QELO_WRITE_BUILD_ID ${CMAKE_CURRENT_LIST_DIR}/WriteBuildId.cmake)
add_custom_target(qelo_build_id
    COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT=${QELO_BUILD_ID_HEADER}
            "-DGIT=${GIT_EXECUTABLE}" -P ${QELO_WRITE_BUILD_ID}
    BYPRODUCTS ${QELO_BUILD_ID_HEADER}
    VERBATIM)
