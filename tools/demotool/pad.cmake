# Copies IN to OUT and pads OUT with zero bytes up to SIZE bytes. An
# executable keeps working with data after its end, so a padded demo tool
# still starts and weighs what a real tool weighs.
file(SIZE ${IN} in_size)
if(in_size GREATER SIZE)
    message(FATAL_ERROR "${IN} is already larger than ${SIZE} bytes")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E copy ${IN} ${OUT})
find_program(TRUNCATE truncate REQUIRED)
execute_process(COMMAND ${TRUNCATE} -s ${SIZE} ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "could not pad ${OUT}")
endif()
