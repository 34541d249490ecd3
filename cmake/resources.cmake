# Compiles app/*.gresource.xml into the application library, when there is one. The code
# registers each bundle itself (<stem>_resources_register_resource()): a static library
# would drop a bundle that only a constructor refers to.
function(pictorra_add_resources target)
  file(GLOB xmls CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/app/*.gresource.xml)
  if(NOT xmls)
    return()
  endif()
  find_program(GLIB_COMPILE_RESOURCES glib-compile-resources REQUIRED)
  foreach(xml ${xmls})
    get_filename_component(stem ${xml} NAME_WE)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem}_resources.c)
    execute_process(COMMAND ${GLIB_COMPILE_RESOURCES} --generate-dependencies
                    --sourcedir=${CMAKE_CURRENT_SOURCE_DIR}/app ${xml}
                    OUTPUT_VARIABLE deps OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE "\n" ";" deps "${deps}")
    add_custom_command(OUTPUT ${out}
      COMMAND ${GLIB_COMPILE_RESOURCES} --generate-source --sourcedir=${CMAKE_CURRENT_SOURCE_DIR}/app
              --manual-register --c-name=${stem}_resources --target=${out} ${xml}
      DEPENDS ${xml} ${deps})
    target_sources(${target} PRIVATE ${out})
  endforeach()
endfunction()
