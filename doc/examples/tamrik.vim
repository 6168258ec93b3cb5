" Reads tamrik's output into the quickfix list: file(line):column: message,
" file(line):column: alone on its line (gfortran's, its message on a later
" line), and file(line): message where the compiler gives no column. Put in
" front of the errorformat there is, so that Vim's own entries still read
" make's "Entering directory" lines, and a recursive make's files are found.
set errorformat^=%f(%l):%c:\ %m,%f(%l):%c:,%f(%l):\ %m
