# Sourced by the tests that run what a guide of docs/ says, so that the guide
# and the test cannot drift apart.
# guide_block FILE MARK: the indented block that follows the first line of
# FILE holding MARK, without its four blanks of indent.
guide_block() {
  awk -v mark="$2" '
    !found && index($0, mark) { found = 1; next }
    found && /^    / { inblock = 1; print substr($0, 5); next }
    found && inblock && !/^$/ { exit }
  ' "$1"
}
