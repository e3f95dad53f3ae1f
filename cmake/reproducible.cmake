# The same sources give the same bytes wherever they are built: the line tables and every expanded
# file name give the source folder as /usr/src/calcmeter and the build folder as
# /usr/src/calcmeter/build, so that addr2line names /usr/src/calcmeter/app/info_screen.cpp, say,
# for app/info_screen.cpp in the source tree. An absolute name, since a relative one is read from
# the folder each object was compiled in. The build folder's mapping comes last, so that it wins
# for a build folder inside the source tree. The compiler takes the build's date and time from
# SOURCE_DATE_EPOCH when that is set.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=/usr/src/calcmeter
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=/usr/src/calcmeter/build)
