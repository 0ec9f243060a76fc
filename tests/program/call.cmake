# call as a whole process sees it: under /console the child shares our
# standard streams, and an interrupt, termination request or hang-up while a
# child is waited for ends vek by that signal only after the child is killed
# and reaped.
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated_call)
file(REMOVE_RECURSE ${generated})
file(MAKE_DIRECTORY ${generated})

# Our standard output, error and input, in the order of the script.
file(WRITE ${generated}/console.vek "Vek []
print \"before\"
s: call/console \"echo child\"
call/console/shell \"echo to-error >&2\"
t: call/console \"head -n 1\"
print [\"after\" s t]
")
file(WRITE ${generated}/typed.txt "typed\n")
execute_process(COMMAND ${VEK} ${generated}/console.vek INPUT_FILE ${generated}/typed.txt
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "before\nchild\ntyped\nafter 0 0\n" OR NOT err STREQUAL "to-error\n")
  message(SEND_ERROR "call/console: status ${status}, output\n${out}\nstandard error:\n${err}")
endif()

# The child, a shell, writes its process id, then waits on a pipeline whose
# first member starts a program that writes its id and sleeps long: the
# program is the child's great-grandchild. vek is sent an interrupt, a
# termination request or a hang-up while it waits, and ends by that signal
# (128 + its number to the shell). A program of the call still alive
# afterwards would have been left running; a program that an earlier call
# without /wait started is not the waited call's, and runs on.
# (vek's standard error is not looked at: the sanitizer build warns there
# when the signal ends the process from the signal stack; nor is the shell's
# note of how its job ended. vek starts with the interrupt at its default,
# as at a terminal: the shell's background job has it ignored, and vek keeps
# a signal ignored at its start so.)
set(pid_file ${generated}/child.pid)
set(deep_pid_file ${generated}/deep.pid)
set(earlier_pid_file ${generated}/earlier.pid)
file(WRITE ${generated}/interrupted.vek "Vek []
write %${earlier_pid_file} form call \"sleep 30\"
call/shell/wait {echo $$ > ${pid_file}; (sh -c 'echo $$ > ${deep_pid_file}; exec sleep 30'; true) | cat}
print \"not reached\"
")
foreach(ending "INT:130" "TERM:143" "HUP:129")
  string(REPLACE ":" ";" ending "${ending}")
  list(GET ending 0 signal)
  list(GET ending 1 expected)
  file(REMOVE ${pid_file} ${deep_pid_file} ${earlier_pid_file})
  execute_process(COMMAND sh -c "
env --default-signal=INT \"$0\" \"$1\" 2>/dev/null & vek=$!
tries=0
while [ ! -s \"$2\" ] && [ $tries -lt 400 ]; do sleep 0.05; tries=$((tries + 1)); done
sleep 0.2
kill -$3 $vek; wait $vek 2>/dev/null; echo \"status $?\"
for which in child deep earlier; do
  pid=$(cat \"$4/$which.pid\")
  if kill -0 \"$pid\" 2>/dev/null; then echo \"$which alive\"; kill \"$pid\"; else echo \"$which gone\"; fi
done
" ${VEK} ${generated}/interrupted.vek ${deep_pid_file} ${signal} ${generated}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT out STREQUAL "status ${expected}\nchild gone\ndeep gone\nearlier alive\n" OR NOT err STREQUAL "")
    message(SEND_ERROR "call ended by SIG${signal}: expected status ${expected}, the call's programs gone and "
                       "the earlier one alive, got\n${out}\nstandard error:\n${err}")
  endif()
endforeach()

# A script interrupted while it computes ends by the interrupt too, its
# output out: "vek job.vek && next-step" does not go on.
file(WRITE ${generated}/busy.vek "Vek []
print \"started\"
forever [x: 1]
")
set(busy_out ${generated}/busy.out)
execute_process(COMMAND sh -c "
env --default-signal=INT \"$0\" \"$1\" > \"$2\" 2>/dev/null & vek=$!
tries=0
while [ ! -s \"$2\" ] && [ $tries -lt 400 ]; do sleep 0.05; tries=$((tries + 1)); done
kill -INT $vek; wait $vek; echo \"status $?\"; cat \"$2\"
" ${VEK} ${generated}/busy.vek ${busy_out}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT out STREQUAL "status 130\nstarted\n" OR NOT err STREQUAL "")
  message(SEND_ERROR "script interrupted: expected status 130 and its output, got\n${out}\n"
                     "standard error:\n${err}")
endif()
