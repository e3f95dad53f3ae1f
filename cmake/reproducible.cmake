# The same sources give the same bytes wherever they are built: the folders' paths become "." in
# the line tables and in every expanded file name (addr2line then names a file by its path in the
# source tree, e.g. ./app/info_page.cpp). The build folder's mapping comes last, so that it wins
# for a build folder inside the source tree. The compiler takes the build's date and time from
# SOURCE_DATE_EPOCH when that is set.
add_compile_options(-ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
