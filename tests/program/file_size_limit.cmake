# A write past the file-size limit (ulimit -f) is a failed write, not the
# end of the process: a try around it answers the error, an uncaught one
# ends the script with status 1 and its message, the file written before
# stays as it was and no temporary file is left beside it. A child that call
# starts is ended by the signal (128 + 25) as any program is by default.
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated_file_size_limit)
file(REMOVE_RECURSE ${generated})
file(MAKE_DIRECTORY ${generated})
file(WRITE ${generated}/target.txt "old\n")
file(WRITE ${generated}/over_limit.vek "Vek []
big: copy \"\"
loop 1000 [append big \"0123456789\"]
e: try [save %target.txt big]
print [\"save:\" e/type e/id]
print [\"child:\" call/shell/wait \"head -c 2000 /dev/zero > child.out\"]
write %target.txt big
print \"after\"
")

# The limit is one block of 512 bytes: the old file fits, the new text not.
execute_process(COMMAND sh -c "ulimit -f 1 && exec \"$0\" \"$1\"" ${VEK} ${generated}/over_limit.vek
                INPUT_FILE /dev/null RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected "save: access cannot-open\nchild: 153\n*** Access Error: cannot open: %target.txt reason: too-large\n")
string(FIND "${out}" "${expected}" at)
if(NOT status EQUAL 1 OR NOT at EQUAL 0 OR NOT err STREQUAL "")
  message(SEND_ERROR "a write past the file-size limit: expected status 1 and output starting with\n"
                     "${expected}\ngot status ${status} and output\n${out}\nstandard error:\n${err}")
endif()

file(READ ${generated}/target.txt kept)
if(NOT kept STREQUAL "old\n")
  message(SEND_ERROR "the file written past the limit changed: ${kept}")
endif()
file(GLOB left ${generated}/.vek-write-*)
if(left)
  message(SEND_ERROR "temporary files left behind: ${left}")
endif()
