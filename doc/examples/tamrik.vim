" Reads tamrik's output into the quickfix list: file(line):column: message,
" file(line):column: alone on its line (gfortran's, its message on a later
" line), and file(line): message where the compiler gives no column.
set errorformat=%f(%l):%c:\ %m,%f(%l):%c:,%f(%l):\ %m
