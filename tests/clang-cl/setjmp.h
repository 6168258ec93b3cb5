/* Stands in for MinGW-w64's setjmp.h under clang-cl: clang's intrin.h
   declares _setjmp as MSVC's C runtime has it, with one parameter, where
   MinGW-w64's header has two. Nothing here calls it: the type is enough. */
typedef struct {
  unsigned long long part[2];
} jmp_buf[16];
