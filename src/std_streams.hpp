// The program's only contact with the platform: reading its standard input
// and writing its standard output, in the platform's default mode for them
// (on Windows the C runtime's text mode, whose line-end translation is the
// platform's).
#ifndef TAMRIK_STD_STREAMS_HPP
#define TAMRIK_STD_STREAMS_HPP

#include "byte_io.hpp"

#include <cstddef>
#include <functional>

namespace tamrik {

// What is done with standard input: the loop, handed it as its source.
using input_user = std::function<void(const byte_source& read)>;

// Calls `use` once with standard input as its source, and returns when `use`
// does. What the input is, is found first, and what one read leaves to the
// next (a datagram socket's stash) lives in this call while `use` runs.
//
// The source reads into data[0, capacity) what standard input holds, waiting
// only while it holds nothing, whether it blocks or is non-blocking. It
// returns the count read; 0 at the end of the input, and when reading fails,
// which ends the input as well.
//
// Whatever the room offered, no byte is lost: a datagram socket's datagram
// larger than `capacity` is handed out whole over the following reads (an
// empty datagram reads as the end, as it does for any reader), unless there
// is no memory to hold it, or another reader of the socket took the one
// looked at and left a larger one than any before: that datagram is lost
// whole, and nothing of it is joined to the next. On Windows, text
// mode ends the input at a CTRL+Z byte: its end is reported there at once,
// and what lies behind it is left to drain_standard_input.
void with_standard_input(const input_user& use);

// Called once standard input has ended and everything has been written: on
// Windows, what is left of a pipe or a file behind a CTRL+Z is read and
// dropped until its real end, so that the program writing into it is not cut
// off, while the last line before the CTRL+Z, which nothing behind it can
// change, is already out (a console is left alone: CTRL+Z is how a person
// ends the input). Elsewhere the input has ended for good, and this does
// nothing.
void drain_standard_input() noexcept;

// Writes all of data[0, size) to standard output, however many writes that
// takes (to a datagram socket, in datagrams as large as it takes), waiting
// while a non-blocking output is full. Returns false when writing failed or
// the output has ended, with the rest left unwritten.
bool write_standard_output(const char* data, std::size_t size) noexcept;

// What the loop needs to carry its output between reads (filter.hpp), where
// the platform can: Linux's own (std_streams_linux_carry.cpp); elsewhere
// none (std_streams_no_carry.cpp).
//
// The capacity of the pipe that standard output is, asked, nothing set; 0
// where the output must not be carried: standard output is no pipe, standard
// input is a datagram socket (read through its stash, which a read of its
// own would pass by), or the platform has no read that never waits.
std::size_t standard_output_pipe_size() noexcept;

// Reads into data[0, capacity) what standard input holds at hand, never
// waiting, in one call that tests and takes at once, so that another reader
// of the same input cannot take the bytes between the two.
ready_bytes read_standard_input_ready(char* data, std::size_t capacity) noexcept;

// Writes all of first[0, first_size) and then all of second[0, second_size)
// to standard output, in one write where the output takes it whole, as
// write_standard_output does.
bool write_standard_output_pair(const char* first, std::size_t first_size, const char* second,
                                std::size_t second_size) noexcept;

} // namespace tamrik

#endif
