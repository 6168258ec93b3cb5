" Reads tamrik's output into the quickfix list: file(line):column: message,
" and file(line): message where the compiler gives no column.
set errorformat=%f(%l):%c:\ %m,%f(%l):\ %m
