# kv_use_pch(<target> <set>)
#   Compiles <target> with the shared precompiled header of cmake/pch/kv_pch_<set>.h (std, core,
#   widgets; built once by the target kv_pch_<set>) when KV_PCH is on.
function(kv_use_pch tgt set)
  if(KV_PCH)
    target_precompile_headers(${tgt} REUSE_FROM kv_pch_${set})
  endif()
endfunction()

# kv_unity(<target>)
#   With KV_UNITY on, the target's sources are compiled in batches of up to KV_UNITY_BATCH files, each
#   batch one compiler run: the headers are read and their templates instantiated once per batch instead
#   of once per file (a library compiles in about a third of the processor time). Two sources that define
#   a file-local helper under the same name (cmake/unity_chaves.txt, written by scripts/unity-chaves.py)
#   never share a batch (the batches are then more, or larger than KV_UNITY_BATCH when a name is shared
#   by many sources); sources listed in cmake/unity_fora.txt (paths from the project root) are
#   compiled on their own. A build stopping with "redefinition of" or "is ambiguous" in a
#   Unity/unity_*.cxx file means a new clash: run scripts/unity-chaves.py again.
if(KV_UNITY)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_chaves.txt _kv_linhas REGEX "^[^#]")
  foreach(_l IN LISTS _kv_linhas)
    string(REPLACE " " ";" _l "${_l}")
    list(POP_FRONT _l _kv_fonte)
    set("KVU_${_kv_fonte}" "${_l}")
  endforeach()
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity_fora.txt KV_UNITY_FORA REGEX "^[^#]")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/cmake/unity_fora.txt ${PROJECT_SOURCE_DIR}/cmake/unity_chaves.txt)
endif()

function(kv_unity tgt)
  if(NOT KV_UNITY)
    return()
  endif()
  set_target_properties(${tgt} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(_srcs ${tgt} SOURCES)
  # The sources that share names first (most names first), then the rest.
  set(_fila "")
  set(_ordem "")
  foreach(_s IN LISTS _srcs)
    if(NOT _s MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH _s BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE _abs)
    cmake_path(RELATIVE_PATH _abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _rel)
    if(_rel IN_LIST KV_UNITY_FORA)
      continue()
    endif()
    list(LENGTH KVU_${_rel} _k)
    math(EXPR _k "1000 - ${_k}")
    list(APPEND _ordem "${_k}|${_s}|${_rel}")
  endforeach()
  list(SORT _ordem)
  list(LENGTH _ordem _total)
  if(_total EQUAL 0)
    return()
  endif()
  # As few batches as the batch size and the largest set of sources sharing one name allow; each
  # source goes to the emptiest batch holding none of its names.
  math(EXPR _n "(${_total} + ${KV_UNITY_BATCH} - 1) / ${KV_UNITY_BATCH}")
  math(EXPR _ultimo "${_n} - 1")
  foreach(_i RANGE ${_ultimo})
    set(_qtd${_i} 0)
    set(_nomes${_i} "")
    set(_proprios${_i} "")
    set(_formas${_i} "")
  endforeach()
  foreach(_item IN LISTS _ordem)
    string(REPLACE "|" ";" _item "${_item}")
    list(GET _item 1 _s)
    list(GET _item 2 _rel)
    set(_chaves "${KVU_${_rel}}")
    set(_lote -1)
    set(_menor 1000000)
    math(EXPR _ultimo "${_n} - 1")
    foreach(_i RANGE ${_ultimo})
      if(_qtd${_i} LESS _menor)
        # A helper of its own clashes with the name in any form; a declaration it sees clashes with
        # a helper of that name or another declaration of it, not with the same one.
        set(_livre TRUE)
        foreach(_c IN LISTS _chaves)
          string(REGEX REPLACE "@.*" "" _nome "${_c}")
          if(_c STREQUAL _nome)
            if(_nome IN_LIST _nomes${_i})
              set(_livre FALSE)
            endif()
          elseif(_nome IN_LIST _proprios${_i} OR (_nome IN_LIST _nomes${_i} AND NOT _c IN_LIST _formas${_i}))
            set(_livre FALSE)
          endif()
          if(NOT _livre)
            break()
          endif()
        endforeach()
        if(_livre)
          set(_lote ${_i})
          set(_menor ${_qtd${_i}})
        endif()
      endif()
    endforeach()
    if(_lote EQUAL -1)
      set(_lote ${_n})
      set(_qtd${_lote} 0)
      set(_nomes${_lote} "")
      set(_proprios${_lote} "")
      set(_formas${_lote} "")
      math(EXPR _n "${_n} + 1")
    endif()
    math(EXPR _qtd${_lote} "${_qtd${_lote}} + 1")
    foreach(_c IN LISTS _chaves)
      string(REGEX REPLACE "@.*" "" _nome "${_c}")
      list(APPEND _nomes${_lote} ${_nome})
      if(_c STREQUAL _nome)
        list(APPEND _proprios${_lote} ${_nome})
      else()
        list(APPEND _formas${_lote} ${_c})
      endif()
    endforeach()
    set_source_files_properties(${_s} TARGET_DIRECTORY ${tgt} PROPERTIES UNITY_GROUP lote${_lote})
  endforeach()
endfunction()

# kv_test_flags(<target>)
#   The tests' own sources (programs, shared fixtures, their precompiled headers) are compiled
#   without optimisation and with line tables only (-O0 -g1): GoogleTest's expansion is most of their
#   compile time and none of it is worth optimising. The libraries they exercise keep the program's
#   own flags, so the tests run the code the program runs.
#   -Wno-subobject-linkage: a unity batch compiles test sources as includes of one file, and GCC then
#   warns about every TEST_F class (external linkage) deriving from a fixture kept in its source's
#   anonymous namespace, which it accepts silently in the source's own file. Nothing links across the
#   batch's files, so the warning says nothing here; it stays on for the program's own libraries.
function(kv_test_flags tgt)
  target_compile_options(${tgt} PRIVATE -O0 -g1 -Wno-subobject-linkage)
endfunction()

# kv_add_library(<folder> [DEPS targets...])
#   Builds kv_<folder> from every .cpp under src/<folder> except screens/, and, when src/<folder>/screens
#   has sources, kv_<folder>_screens from those (linked to Qt Widgets and kv_<folder>).
function(kv_add_library folder)
  cmake_parse_arguments(A "" "" "DEPS;SCREEN_DEPS;EXCLUDE" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/screens/")
  # EXCLUDE names subfolders that are libraries of their own (added by their own CMakeLists).
  foreach(sub IN LISTS A_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${dir}/${sub}/")
  endforeach()
  set(tgt kv_${folder})
  if(srcs)
    add_library(${tgt} STATIC ${srcs})
    target_include_directories(${tgt} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${tgt} PUBLIC ${A_DEPS})
    target_compile_options(${tgt} PRIVATE -Wall -Wextra -Wno-unused-parameter)
    kv_unity(${tgt})
    # Libraries on Qt Core (directly or through kv_core) take its headers precompiled too.
    if("kv_core" IN_LIST A_DEPS OR "Qt6::Core" IN_LIST A_DEPS)
      kv_use_pch(${tgt} core)
    else()
      kv_use_pch(${tgt} std)
    endif()
  else()
    add_library(${tgt} INTERFACE)
    target_include_directories(${tgt} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${tgt} INTERFACE ${A_DEPS})
  endif()
  file(GLOB_RECURSE ssrcs CONFIGURE_DEPENDS ${dir}/screens/*.cpp)
  if(ssrcs)
    add_library(${tgt}_screens STATIC ${ssrcs})
    set_target_properties(${tgt}_screens PROPERTIES AUTOMOC ON)
    target_include_directories(${tgt}_screens PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${tgt}_screens PUBLIC ${tgt} Qt6::Widgets Qt6::Svg Qt6::SvgWidgets ${A_SCREEN_DEPS})
    target_compile_options(${tgt}_screens PRIVATE -Wall -Wextra -Wno-unused-parameter)
    kv_unity(${tgt}_screens)
    kv_use_pch(${tgt}_screens widgets)
  endif()
endfunction()

# kv_add_test(<name> LABEL <label> [GUI] [SERIAL] [PROCESSO_POR_CASO] [MOC] SOURCES ... LIBS ... [EXTRA_LABELS ...])
#   A GoogleTest program with the folder's label; GUI links the QApplication test main (offscreen
#   platform), otherwise the plain test main. ctest runs it as one test: all its cases in one process, which costs a
#   fraction of starting the program (engine, Qt, loader) once per case. PROCESSO_POR_CASO (or
#   -DKV_TESTE_POR_CASO=ON for the whole tree) registers every case as a ctest test of its own, run in a
#   process of its own: for programs whose cases need one (a case that leaves a process-wide state the
#   next would trip on), and for picking single cases with `ctest -R`.
function(kv_add_test name)
  cmake_parse_arguments(A "GUI;SERIAL;PROCESSO_POR_CASO;MOC" "LABEL" "SOURCES;LIBS;EXTRA_LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  kv_test_flags(${name})
  kv_unity(${name})
  # The test programs share two precompiled headers (tests/CMakeLists.txt), built once each.
  # No test source declares a Q_OBJECT class, so moc is not run for them: it compiled an empty
  # file per GUI program, each paying the load of the precompiled header (3.5 s a program). A test
  # that needs moc passes MOC.
  if(A_MOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(A_GUI)
    target_link_libraries(${name} PRIVATE kv_test_main_gui)
    if(KV_PCH)
      target_precompile_headers(${name} REUSE_FROM kv_test_pch_gui)
    endif()
  else()
    target_link_libraries(${name} PRIVATE kv_test_main)
    if(KV_PCH)
      target_precompile_headers(${name} REUSE_FROM kv_test_pch)
    endif()
  endif()
  target_link_libraries(${name} PRIVATE ${A_LIBS} kv_test_support GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE KV_SOURCE_DIR="${PROJECT_SOURCE_DIR}" KV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(serial FALSE)
  if(A_SERIAL)
    set(serial TRUE)
  endif()
  set(labels ${A_LABEL} ${A_EXTRA_LABELS})
  set(ambiente "TZ=America/Sao_Paulo;LANG=C;LC_ALL=C;QT_QPA_PLATFORM=offscreen;KV_SOURCE_DIR=${PROJECT_SOURCE_DIR};KV_BINARY_DIR=${PROJECT_BINARY_DIR}")
  if(NOT KV_TESTE_POR_CASO AND NOT A_PROCESSO_POR_CASO)
    add_test(NAME ${name} COMMAND ${name} --gtest_also_run_disabled_tests)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ambiente}" LABELS "${labels}"
      TIMEOUT 1800 RUN_SERIAL ${serial})
    return()
  endif()
  # gtest_discover_tests flattens list-valued PROPERTIES (the environment, several labels), so the
  # properties are set by a file that ctest includes after the discovered tests.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
  set(props_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake)
  file(WRITE ${props_file}
    "foreach(t IN LISTS ${name}_TESTS)\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES\n"
    "    ENVIRONMENT \"${ambiente}\"\n"
    "    LABELS \"${labels}\" TIMEOUT 300 RUN_SERIAL ${serial})\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props_file})
endfunction()
include(GoogleTest)

# kv_add_test_library(<name> [GUI] SOURCES ... LIBS ...)
#   A fixture shared by several test programs, compiled once (with the test programs' shared
#   precompiled header).
function(kv_add_test_library name)
  cmake_parse_arguments(A "GUI" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  kv_test_flags(${name})
  kv_unity(${name})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS} kv_test_support GTest::gtest)
  if(KV_PCH)
    if(A_GUI)
      target_precompile_headers(${name} REUSE_FROM kv_test_pch_gui)
    else()
      target_precompile_headers(${name} REUSE_FROM kv_test_pch)
    endif()
  endif()
endfunction()

# kv_breeze_icons(<out-var> <alias-prefix> <name>=<path under the breeze theme> ...)
#   The monochrome SVG icons a screen library builds in (breeze icon theme, installed by
#   scripts/install-deps.sh): each file gets the resource alias "icons/<alias-prefix><name>.svg";
#   <out-var> receives the files for qt_add_resources.
function(kv_breeze_icons out prefix)
  set(_files)
  foreach(_pair ${ARGN})
    string(REPLACE "=" ";" _kv ${_pair})
    list(GET _kv 0 _name)
    list(GET _kv 1 _rel)
    set(_src /usr/share/icons/breeze/${_rel})
    if(NOT EXISTS ${_src})
      message(FATAL_ERROR "icon ${_src} missing: run scripts/install-deps.sh (breeze-icon-theme)")
    endif()
    set_source_files_properties(${_src} PROPERTIES QT_RESOURCE_ALIAS icons/${prefix}${_name}.svg)
    list(APPEND _files ${_src})
  endforeach()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# kv_add_fuzz(<name> LABEL <label> TARGET <fuzz target source> REPLAY <replay test source> LIBS ...)
#   test_fuzz_<name>: the label's regular test that feeds seeds and mutations through the target (see
#   tests/support/fuzz_replay.h). With -DKV_FUZZ=ON and clang, also fuzz_<name>, a libFuzzer binary,
#   and the test Fuzz.<name> that runs it for KV_FUZZ_SECONDS (default 30) on the corpus folder
#   fuzz-corpus-<name> of the build, which FuzzSeeds.<name> first fills with the replay test's seeds.
set(KV_FUZZ_SECONDS 30 CACHE STRING "Seconds each libFuzzer test runs")
function(kv_add_fuzz name)
  cmake_parse_arguments(A "" "LABEL;TARGET;REPLAY" "LIBS" ${ARGN})
  kv_add_test(test_fuzz_${name} LABEL ${A_LABEL} SOURCES ${A_TARGET} ${A_REPLAY} LIBS ${A_LIBS})
  if(KV_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_executable(fuzz_${name} ${A_TARGET})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer,address)
    target_link_libraries(fuzz_${name} PRIVATE ${A_LIBS})
    target_include_directories(fuzz_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    set(corpus ${CMAKE_CURRENT_BINARY_DIR}/fuzz-corpus-${name})
    file(MAKE_DIRECTORY ${corpus})
    add_test(NAME FuzzSeeds.${name} COMMAND test_fuzz_${name})
    set_tests_properties(FuzzSeeds.${name} PROPERTIES LABELS "${A_LABEL};fuzz" FIXTURES_SETUP fuzz_${name}
      ENVIRONMENT "KV_FUZZ_SEMENTES=${corpus};TZ=America/Sao_Paulo;LANG=C;LC_ALL=C;QT_QPA_PLATFORM=offscreen")
    add_test(NAME Fuzz.${name} COMMAND fuzz_${name} -max_total_time=${KV_FUZZ_SECONDS} -rss_limit_mb=4096 ${corpus})
    set_tests_properties(Fuzz.${name} PROPERTIES LABELS "${A_LABEL};fuzz" TIMEOUT 600 FIXTURES_REQUIRED fuzz_${name})
  endif()
endfunction()
