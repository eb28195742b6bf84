# bash completion for kt7 and kt7-sim                         -*- shell-script -*-
#
# The options come from the program's own --help and the part names from its --list-devices,
# so what is offered is what the program being completed accepts, options added later included.
# Installed as /usr/share/bash-completion/completions/kt7 (and kt7-sim); without the
# bash-completion package, source it from ~/.bashrc.
#
# bash splits the word being completed at the characters of COMP_WORDBREAKS ("=" and ":" among
# them), so COMP_WORDS holds "T", "=", "D27" for T=D27. The line is read again here, whole words
# as the program will see them, and the answers are cut back to the piece bash replaces.

# The words of the command up to the cursor, unquoted, into _kt7_words; the last is the word
# being completed (empty after a blank). _kt7_cut: how much of that last word, unquoted, lies
# before bash's own piece of it, up to and with its last word break ("=" in T=D27) that is
# neither quoted nor escaped (an escaped blank in a file name breaks nothing).
_kt7_split_line() {
  local line=${COMP_LINE:0:COMP_POINT} word="" quote="" c i
  _kt7_words=()
  _kt7_cut=0
  for ((i = 0; i < ${#line}; i++)); do
    c=${line:i:1}
    if [[ -n $quote ]]; then
      if [[ $c == "$quote" ]]; then
        quote=""
      elif [[ $quote == '"' && $c == "\\" && $((i + 1)) -lt ${#line} ]]; then
        word+=${line:i+1:1}
        ((i++))
      else
        word+=$c
      fi
    elif [[ $c == "\\" ]]; then
      ((i + 1 < ${#line})) && word+=${line:i+1:1}
      ((i++))
    elif [[ $c == "'" || $c == '"' ]]; then
      quote=$c
    elif [[ $c == [[:space:]] ]]; then
      [[ -n $word ]] && _kt7_words+=("$word")
      word=""
      _kt7_cut=0
    else
      word+=$c
      [[ $COMP_WORDBREAKS == *"$c"* ]] && _kt7_cut=${#word}
    fi
  done
  _kt7_words+=("$word")
  # Assignments in front of the command are its environment, not its words.
  while ((${#_kt7_words[@]} > 1)) && [[ ${_kt7_words[0]} =~ ^[A-Za-z_][A-Za-z0-9_]*= ]]; do
    _kt7_words=("${_kt7_words[@]:1}")
  done
}

# Offers the words given (each the whole word being completed), each cut to the piece of it
# that bash replaces, the one after the last word break.
_kt7_offer() {
  local word
  for word in "$@"; do
    COMPREPLY+=("${word:_kt7_cut}")
  done
  # A word that wants its value typed right after it takes no blank.
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == *[=,:] ]]; then
    compopt -o nospace 2>/dev/null
  fi
}

# The candidates among `words` (one argument, blank-separated) that begin with `typed`; any
# case when `anycase` is 1 (keywords and part names), then given in the case of `words`.
_kt7_matching() {
  local typed=$1 words=$2 anycase=${3:-0} w
  _kt7_matches=()
  for w in $words; do
    if ((anycase)); then
      [[ ${w^^} == "${typed^^}"* ]] && _kt7_matches+=("$w")
    else
      [[ $w == "$typed"* ]] && _kt7_matches+=("$w")
    fi
  done
  return 0
}

# The program beside which the words are completed, as typed (~ expanded).
_kt7_program() {
  local program=${_kt7_words[0]}
  [[ $program == "~"* ]] && program=$HOME${program:1}
  printf '%s' "$program"
}

# The part names of the catalogue, once each; with the operator's own records when the line
# names their file (_kt7_devices: "--devices=FILE", or empty).
_kt7_parts() {
  local program=$1
  [[ $program == *kt7-sim ]] && program=${program%-sim}
  "$program" ${_kt7_devices:+"$_kt7_devices"} --list-devices 2>/dev/null | cut -f2 | sort -u
}

# The options of a --help text: lines "  --name", "  --name=VALUE", "  --name[=VALUE]" (after
# "-x, " for one with a short form), as "--name", "--name=VALUE" or "--name[=VALUE]".
_kt7_help_options() {
  sed -n 's/^  \(-[A-Za-z0-9], \)\{0,1\}\(--[a-z][a-z0-9-]*\(\[\{0,1\}=[^ ]*\)\{0,1\}\).*/\2/p'
}

# The simulator's options of a --help text: the lines under its heading, "  name" or
# "  name=VALUE", less those named under "Refused here" (kt7-sim's list).
_kt7_sim_options() {
  awk '
    /^Simulated programmer options/ { on = 1; next }
    /^Refused here/ { refused = 1; on = 0; next }
    /^$/ { on = 0; refused = 0; next }
    on && /^  [a-z]/ { entry[++n] = $1 }
    refused { gsub(/,/, " "); for (i = 1; i <= NF; i++) { sub(/=.*/, "", $i); no[$i] = 1 } }
    END { for (i = 1; i <= n; i++) { name = entry[i]; sub(/=.*/, "", name); if (!(name in no)) print entry[i] } }'
}

# The values a VALUE of the help stands for: a set such as "virtual|real" or "F|N" gives its
# words; FILE files; WORD[:FILE] the word, or after "WORD:" files; NAME, PART or PATTERN part names; OPTIONS the simulator's options; any
# other placeholder (N, RATE, ADDR ...) nothing. Completes `typed` (after `lead`) with them.
_kt7_values() {
  local lead=$1 typed=$2 value=$3 program=$4 alt literal=()
  case $value in
  [a-z]*'[:'FILE*)
    # "json[:FILE": the word alone, or after the word and ":" a file.
    local word=${value%%\[*}
    if [[ $typed == "$word:"* ]]; then
      _kt7_values "$lead$word:" "${typed#"$word:"}" FILE "$program"
      return
    fi
    _kt7_matching "$typed" "$word $word:"
    ;;
  *FILE* | *PATH* | *DIR*)
    local f
    _kt7_matches=()
    while IFS= read -r f; do
      _kt7_matches+=("$lead$f")
    done < <(compgen -f -- "$typed")
    # Quoting, and the "/" after a directory (which then takes no blank), as bash does for files.
    ((${#_kt7_matches[@]})) && compopt -o filenames 2>/dev/null
    return 0
    ;;
  NAME | PART | PATTERN)
    _kt7_matching "$typed" "$(_kt7_parts "$program")" 1
    ;;
  OPTIONS)
    _kt7_sim_list "$lead" "$typed" "$("$program" --help 2>/dev/null | _kt7_sim_options)" \
      "$program"
    return
    ;;
  *'|'*)
    [[ $value == *:* ]] && return # "K:nak|none": a number comes first
    IFS='|' read -ra alt <<<"$value"
    local a
    for a in "${alt[@]}"; do
      [[ $a =~ ^[a-z]+$|^[A-Z]$ ]] && literal+=("$a")
    done
    _kt7_matching "$typed" "${literal[*]}"
    ;;
  *)
    _kt7_matches=()
    if [[ $value =~ ^[a-z]+$ ]]; then _kt7_matching "$typed" "$value"; fi
    ;;
  esac
  _kt7_matches=("${_kt7_matches[@]/#/$lead}")
}

# A comma-separated list of the simulator's options in `typed`, after `lead`: the items before
# the last comma stay, the last is completed as a name or, after its "=", as its value.
_kt7_sim_list() {
  local lead=$1 typed=$2 entries=$3 program=$4
  local done="" item=$typed entry
  if [[ $typed == *,* ]]; then
    done=${typed%,*},
    item=${typed##*,}
  fi
  if [[ $item == *=* ]]; then
    local name=${item%%=*}
    for entry in $entries; do
      if [[ $entry == "$name="* ]]; then
        _kt7_values "$lead$done$name=" "${item#*=}" "${entry#*=}" "$program"
        return
      fi
    done
    _kt7_matches=()
    return
  fi
  local names=()
  for entry in $entries; do
    [[ $entry == *=* ]] && names+=("${entry%%=*}=") || names+=("$entry")
  done
  _kt7_matching "$item" "${names[*]}"
  _kt7_matches=("${_kt7_matches[@]/#/$lead$done}")
}

# The options of the help as candidates for `typed`, or the value of the one `typed` names.
_kt7_option_words() {
  local typed=$1 program=$2 entries entry name
  entries=$("$program" --help 2>/dev/null | _kt7_help_options)
  if [[ $typed == --*=* ]]; then
    name=${typed%%=*}
    # A repeated read takes an odd count from 3 to 31.
    if [[ $name == --read-repeat ]] && [[ $entries == *--read-repeat=* ]]; then
      _kt7_matching "${typed#*=}" "3 5 7 9 11 13 15 17 19 21 23 25 27 29 31"
      _kt7_matches=("${_kt7_matches[@]/#/$name=}")
      return
    fi
    for entry in $entries; do
      if [[ $entry == "$name="* || $entry == "${name}[="* ]]; then
        entry=${entry#*=}
        _kt7_values "$name=" "${typed#*=}" "${entry%]}" "$program"
        return
      fi
    done
    _kt7_matches=()
    return
  fi
  local names=()
  for entry in $entries; do
    case $entry in
    *'[='*) names+=("${entry%%\[*}" "${entry%%\[*}=") ;;
    *=*) names+=("${entry%%=*}=") ;;
    *) names+=("$entry") ;;
    esac
  done
  _kt7_matching "$typed" "${names[*]}"
}

# The batch words: the device first (batch mode begins only with a word that begins with T),
# then the operations; a value after "=" where there is a set of them.
_kt7_batch_words() {
  local typed=$1 program=$2 started=$3 port=$4
  local head=${typed%%=*} value=${typed#*=}
  if [[ $typed == *=* ]]; then
    case ${head^^} in
    T*) # T=PART[,n]: the part name, then a number of the operator's own
      [[ $value == *,* ]] && return
      _kt7_values "$head=" "$value" PART "$program"
      ;;
    L | S) # L=FILE[,OFFSET], S=FILE[,START,END]
      [[ $value == *,* ]] && return
      _kt7_values "$head=" "$value" FILE "$program"
      ;;
    BUS) # BUS=B, BUS=W[,n], BUS=L[,n]
      [[ $value == *,* ]] && return
      _kt7_matching "$value" "B W L" 1
      _kt7_matches=("${_kt7_matches[@]/#/$head=}")
      ;;
    COM) # the port, only before the batch words
      ((started || port)) && return
      _kt7_matching "$value" "1 2 3 4"
      _kt7_matches=("${_kt7_matches[@]/#/$head=}")
      ;;
    esac
    return 0
  fi
  local words="T= T"
  ((!started && !port)) && words+=" COM="
  ((started)) && words+=" B W V R P BWV WV RV BUS= L= S= SWAP Q"
  _kt7_matching "$typed" "$words" 1
}

_kt7() {
  COMPREPLY=()
  _kt7_matches=()
  local _kt7_words _kt7_cut _kt7_devices=""
  _kt7_split_line
  local cur=${_kt7_words[-1]} program i word options=1 port=0 started=0
  program=$(_kt7_program)
  for ((i = 1; i < ${#_kt7_words[@]} - 1; i++)); do
    word=${_kt7_words[i]}
    if ((options)) && [[ $word == -* ]]; then
      [[ $word == --devices=?* ]] && _kt7_devices=$word
      # These answer alone and end the run: nothing may follow them.
      [[ $word == @(-h|--help|-V|--version|--list-devices*) ]] && return
      continue
    fi
    options=0
    if ((!port && !started)) && [[ ${word^^} == COM=* ]]; then
      port=1
    else
      started=1
    fi
  done
  if [[ $cur == -* ]]; then
    # An option after COM= or a batch word is refused: none is offered there.
    ((options)) && _kt7_option_words "$cur" "$program"
  else
    _kt7_batch_words "$cur" "$program" "$started" "$port"
  fi
  _kt7_offer "${_kt7_matches[@]}"
}

# kt7-sim takes the simulator's options as words or as one comma-separated list.
_kt7_sim() {
  COMPREPLY=()
  _kt7_matches=()
  local _kt7_words _kt7_cut _kt7_devices=""
  _kt7_split_line
  local cur=${_kt7_words[-1]} program i options=1
  program=$(_kt7_program)
  for ((i = 1; i < ${#_kt7_words[@]} - 1; i++)); do
    [[ ${_kt7_words[i]} == @(-h|--help|-V|--version) ]] && return
    [[ ${_kt7_words[i]} == --devices=?* ]] && _kt7_devices=${_kt7_words[i]}
    [[ ${_kt7_words[i]} == -* ]] || options=0
  done
  if [[ $cur == -* ]]; then
    ((options)) && _kt7_option_words "$cur" "$program"
  else
    _kt7_sim_list "" "$cur" "$("$program" --help 2>/dev/null | _kt7_sim_options)" "$program"
  fi
  _kt7_offer "${_kt7_matches[@]}"
}

complete -F _kt7 kt7
complete -F _kt7_sim kt7-sim
