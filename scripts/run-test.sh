#!/usr/bin/env bash
# Runs a native test program for ctest (tolvane_add_test, cmake/TolvaneCommon.cmake):
#   run-test.sh PROGRAM [ARGS...]
# and, when it fails, says how it ended (its exit status, or the signal that ended it) as the
# last line of its output, which ctest keeps: a program that crashed may have said nothing.
# GTEST_OUTPUT=xml:DIR/ (a folder, set by scripts/test-all.sh) becomes xml:DIR/tests/NAME.xml
# where the test carries TOLVANE_GTEST_REPORT=NAME (tolvane_add_test): each test writes a report
# of its own, even where two tests run one program.
case ${GTEST_OUTPUT:-} in
  xml:*/) [ -n "${TOLVANE_GTEST_REPORT:-}" ] && export GTEST_OUTPUT="${GTEST_OUTPUT}tests/$TOLVANE_GTEST_REPORT.xml" ;;
esac
"$@"
rc=$?
if [ "$rc" -gt 128 ] && [ "$rc" -lt 160 ]; then
  sig=$(kill -l $((rc - 128)) 2>/dev/null || echo $((rc - 128)))
  echo "run-test: $(basename "$1") ended by signal SIG$sig (status $rc)"
elif [ "$rc" != 0 ]; then
  echo "run-test: $(basename "$1") ended with exit status $rc"
fi
exit "$rc"
