/*
 * Builds the completion scripts for bash, zsh, fish and PowerShell by filling one fixed text
 * template per shell with the program's name. fillTemplate does the only substitution. It copies
 * the template character by character and swaps each placeholder for the program name, a
 * function-safe form of that name, or a word the caller chooses. Every generated script runs the
 * program with a hidden subcommand, reads a final ":<number>" line as a set of directive bits, and
 * turns the other lines into candidates. Bash and zsh always run __complete, while fish and
 * PowerShell take the subcommand from the extra word.
 */
#include "cmdtree/scripts.hpp"

namespace kov::cmdtree {

namespace {

// Replaces @PROG@ with the program's name and @FUNC@ with the same name
// made safe for function names.
std::string fillTemplate(std::string_view tmpl, std::string_view program, std::string_view extra = {}) {
  // Starts from the raw program name. The loop below rewrites it in place, so the result always
  // has the same length as the name.
  std::string func(program);
  for (auto& c : func) {
    // Any byte outside ASCII letters, digits and underscore becomes '_', so "my-tool.v2" gives
    // "my_tool_v2". Each byte of a multi-byte UTF-8 character becomes its own '_'. Two names that
    // differ only in such characters therefore produce the same shell function names.
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) c = '_';
  }
  std::string out;
  // The extra 256 bytes only guess at the capacity the inserted names need; the string still grows
  // if a long name appears many times.
  out.reserve(tmpl.size() + 256);
  // Scans left to right and never rescans inserted text, so a program name that itself contains
  // "@PROG@" is not expanded a second time.
  for (std::size_t i = 0; i < tmpl.size();) {
    // compare clamps the count at the end of the view, so an incomplete "@PRO" at the very end
    // fails to match and is copied literally.
    if (tmpl.compare(i, 6, "@PROG@") == 0) {
      out += program;
      i += 6;
    } else if (tmpl.compare(i, 6, "@FUNC@") == 0) {
      out += func;
      i += 6;
    } else if (tmpl.compare(i, 7, "@EXTRA@") == 0) {
      out += extra;
      i += 7;
    } else {
      // An '@' that does not start a known placeholder is copied as is, which keeps shell syntax
      // such as "${(@)words}", "@(${pattern})" and "@words" intact.
      out += tmpl[i++];
    }
  }
  return out;
}

// Sends the words before the cursor plus the current word to the program. The text after the last
// ':' becomes the directive, or 0 if it is not all digits. Tab-separated descriptions are dropped,
// and only candidates that start with the current word are kept. Bit 8 joins the candidates as
// extensions, so "cpp" and "hpp" give the glob "@(cpp|hpp)". Bit 16 completes directories inside
// the first candidate.
constexpr std::string_view kBash = R"SCRIPT(# bash completion for @PROG@                                  -*- shell-script -*-
#
# Load it in the current shell with:  source <(@PROG@ completion bash)
# or install it for every new shell, for example:
#   @PROG@ completion bash > /etc/bash_completion.d/@PROG@

__@FUNC@_debug()
{
    if [[ -n ${BASH_COMP_DEBUG_FILE-} ]]; then
        echo "$*" >> "${BASH_COMP_DEBUG_FILE}"
    fi
}

__@FUNC@_complete()
{
    local cur prev words cword
    COMPREPLY=()
    if declare -F _get_comp_words_by_ref >/dev/null 2>&1; then
        _get_comp_words_by_ref -n "=:" cur prev words cword
    else
        cur="${COMP_WORDS[COMP_CWORD]}"
        prev="${COMP_WORDS[COMP_CWORD-1]}"
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi
    __@FUNC@_debug "words: ${words[*]} cword: ${cword} cur: ${cur}"

    # Ask the program itself; the words are passed as they are, never
    # evaluated.
    local -a args=()
    if (( cword > 1 )); then
        args=("${words[@]:1:cword-1}")
    fi
    local out directive
    out=$("${words[0]}" __complete "${args[@]}" "${cur}" 2>/dev/null)
    directive=${out##*:}
    out=${out%:*}
    if [[ ! ${directive} =~ ^[0-9]+$ ]]; then
        directive=0
    fi
    __@FUNC@_debug "directive: ${directive}"

    # 1: error, 2: no space, 4: no file names, 8: file extensions,
    # 16: directories, 32: keep the order.
    if (( directive & 1 )); then
        return
    fi

    local -a candidates=()
    local line
    while IFS='' read -r line; do
        [[ -z ${line} ]] && continue
        candidates+=("${line%%$'\t'*}")
    done <<< "${out}"

    if (( directive & 8 )); then
        local ext pattern=""
        for ext in "${candidates[@]}"; do
            pattern+="${pattern:+|}${ext}"
        done
        if declare -F _filedir >/dev/null 2>&1; then
            _filedir "@(${pattern})"
        else
            COMPREPLY=($(compgen -f -X "!*.@(${pattern})" -- "${cur}"))
        fi
        return
    fi
    if (( directive & 16 )); then
        if [[ ${#candidates[@]} -gt 0 ]]; then
            COMPREPLY=($(cd -- "${candidates[0]}" 2>/dev/null && compgen -d -- "${cur}"))
        elif declare -F _filedir >/dev/null 2>&1; then
            _filedir -d
        else
            COMPREPLY=($(compgen -d -- "${cur}"))
        fi
        return
    fi

    local candidate
    for candidate in "${candidates[@]}"; do
        if [[ ${candidate} == "${cur}"* ]]; then
            COMPREPLY+=("${candidate}")
        fi
    done
    if (( directive & 2 )); then
        compopt -o nospace 2>/dev/null
    fi
    if (( directive & 32 )); then
        compopt -o nosort 2>/dev/null
    fi
    if (( directive & 4 )); then
        compopt +o default 2>/dev/null
    fi
}

if [[ $(type -t compopt) = "builtin" ]]; then
    complete -o default -F __@FUNC@_complete @PROG@
else
    complete -o default -o nospace -F __@FUNC@_complete @PROG@
fi

# ex: ts=4 sw=4 et filetype=sh
)SCRIPT";

// Takes the directive only from a last line of the form ":<digits>"; otherwise the directive stays
// 0 and every line is a candidate. Colons in names are escaped because _describe splits name from
// description at ':'. Bit 32 adds -V for an unsorted group, and bit 2 adds an empty suffix. When
// _describe offers nothing, the script falls back to _files unless bit 4 is set.
constexpr std::string_view kZsh = R"SCRIPT(#compdef @PROG@
compdef _@FUNC@ @PROG@

# zsh completion for @PROG@                                  -*- shell-script -*-
#
# Load it in the current shell with:  source <(@PROG@ completion zsh)
# or put it in a directory of $fpath as _@PROG@.

__@FUNC@_debug()
{
    local file="$BASH_COMP_DEBUG_FILE"
    if [[ -n ${file} ]]; then
        echo "$*" >> "${file}"
    fi
}

_@FUNC@()
{
    local -a args lines completions exts
    local cur out lastLine directive comp name desc
    cur="${words[CURRENT]}"
    args=("${(@)words[2,CURRENT-1]}")
    __@FUNC@_debug "args: ${args[*]} cur: ${cur}"

    # Ask the program itself; the words are passed as they are.
    out=$("${words[1]}" __complete "${(@Q)args}" "${(Q)cur}" 2>/dev/null)
    lines=("${(@f)out}")
    directive=0
    if (( ${#lines} > 0 )); then
        lastLine=${lines[-1]}
        if [[ ${lastLine} == :<-> ]]; then
            directive=${lastLine#:}
            lines=("${(@)lines[1,-2]}")
        fi
    fi
    __@FUNC@_debug "directive: ${directive}"

    # 1: error, 2: no space, 4: no file names, 8: file extensions,
    # 16: directories, 32: keep the order.
    if (( directive & 1 )); then
        return 1
    fi

    for comp in "${lines[@]}"; do
        [[ -z ${comp} ]] && continue
        if [[ ${comp} == *$'\t'* ]]; then
            name=${comp%%$'\t'*}
            desc=${comp#*$'\t'}
            completions+=("${name//:/\\:}:${desc}")
        else
            completions+=("${comp//:/\\:}")
        fi
    done

    if (( directive & 8 )); then
        for comp in "${lines[@]}"; do
            [[ -n ${comp} ]] && exts+=("${comp%%$'\t'*}")
        done
        _files -g "*.(${(j:|:)exts})"
        return
    fi
    if (( directive & 16 )); then
        if [[ -n ${lines[1]} ]]; then
            _files -W "${lines[1]%%$'\t'*}" -/
        else
            _files -/
        fi
        return
    fi

    local -a opts
    if (( directive & 2 )); then
        opts+=(-S '')
    fi
    if (( directive & 32 )); then
        opts=(-V "${opts[@]}")
    fi
    if (( ${#completions} > 0 )) && _describe "${opts[@]}" 'completions' completions; then
        return 0
    fi
    if (( directive & 4 )); then
        return 1
    fi
    _files
}

# Run the function only when zsh calls it for completion, not when the
# script is sourced.
if [ "$funcstack[1]" = "_@FUNC@" ]; then
    _@FUNC@ "$@"
fi
)SCRIPT";

// Trailing blank lines are dropped, and an empty answer becomes ":1" so it counts as an error. A
// flag prefix such as "--out=" in the current token is put before each candidate. Bits are read by
// integer division and modulo, so directive 20 gives nofiles 1 and dirs 1. Matches are kept in a
// global variable that the final complete line expands, and "complete -e" first removes earlier
// completions for the program.
constexpr std::string_view kFish = R"SCRIPT(# fish completion for @PROG@                                  -*- shell-script -*-
#
# Load it in the current shell with:  @PROG@ completion fish | source
# or install it:  @PROG@ completion fish > ~/.config/fish/completions/@PROG@.fish

function __@FUNC@_debug
    set -l file "$BASH_COMP_DEBUG_FILE"
    if test -n "$file"
        echo "$argv" >> $file
    end
end

# Asks the program for the candidates of the word under the cursor; prints
# them, then the directive line.
function __@FUNC@_perform_completion
    set -l args (commandline -opc)
    set -l current (commandline -ct)
    __@FUNC@_debug "args: $args current: $current"
    set -l results ($args[1] @EXTRA@ $args[2..-1] $current 2>/dev/null)
    # Ignore empty lines after the directive.
    while test (count $results) -gt 0; and test -z (string trim -- "$results[-1]")
        set -e results[-1]
    end
    if test (count $results) -eq 0
        printf ":1\n"
        return
    end
    set -l flagPrefix (string match -r -- '^-.*=' "$current")
    for comp in $results[1..-2]
        printf "%s%s\n" "$flagPrefix" "$comp"
    end
    printf "%s\n" "$results[-1]"
end

function __@FUNC@_prepare_completions
    set -g __@FUNC@_comp_results
    set -l out (__@FUNC@_perform_completion)
    set -l directive (string replace -r -- '^:' '' "$out[-1]")
    if not string match -qr -- '^[0-9]+$' "$directive"
        set directive 0
    end
    set -e out[-1]
    __@FUNC@_debug "directive: $directive"

    # 1: error, 2: no space, 4: no file names, 8: file extensions,
    # 16: directories, 32: keep the order.
    set -l failed (math --scale 0 "$directive / 1 % 2")
    set -l nofiles (math --scale 0 "$directive / 4 % 2")
    set -l fileext (math --scale 0 "$directive / 8 % 2")
    set -l dirs (math --scale 0 "$directive / 16 % 2")
    if test $failed -eq 1
        return 1
    end
    if test $fileext -eq 1; or test $dirs -eq 1
        # Let fish complete file and directory names.
        return 1
    end
    set -l current (commandline -ct)
    for comp in $out
        if test -n "$comp"; and string match -q -- "$current*" "$comp"
            set -a __@FUNC@_comp_results $comp
        end
    end
    if test (count $__@FUNC@_comp_results) -gt 0
        return 0
    end
    # Nothing to offer: no file names either when the program says so.
    test $nofiles -eq 1
end

# The program answers every completion of itself.
complete -c @PROG@ -e
complete -c @PROG@ -n '__@FUNC@_prepare_completions' -f -a '$__@FUNC@_comp_results'
)SCRIPT";

// Sends only the command elements that start before the cursor. An empty word to complete is added
// as '' on PowerShell 7.3 and later, and as '""' before that. For "--name=value" words, only the
// text after the first '=' is matched. Spaces and special characters in each name are escaped with
// a backtick for insertion, while the list shows the plain name. Results are sorted by list text
// unless bit 32 is set.
constexpr std::string_view kPowerShell = R"SCRIPT(# powershell completion for @PROG@                              -*- shell-script -*-
#
# Load it in the current session with:  @PROG@ completion powershell | Out-String | Invoke-Expression
# or add that line to your PowerShell profile.

function __@FUNC@_debug {
    if ($env:BASH_COMP_DEBUG_FILE) {
        "$args" | Out-File -Append -FilePath "$env:BASH_COMP_DEBUG_FILE"
    }
}

[scriptblock]$__@FUNC@CompleterBlock = {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # The words up to the cursor, as typed; the first is the program.
    $elements = @($CommandAst.CommandElements |
        Where-Object { $_.Extent.StartOffset -lt $CursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $program = $elements[0]
    $words = @()
    if ($elements.Count -gt 1) {
        $words = @($elements[1..($elements.Count - 1)])
    }
    if ($WordToComplete -eq '') {
        # The cursor stands after a blank: ask for a new word. Older
        # PowerShell drops empty arguments to programs, so quote it there.
        if ($PSVersionTable.PSVersion -ge [version]'7.3') { $words += '' } else { $words += '""' }
    }
    __@FUNC@_debug "program: $program words: $words"

    $out = @(& $program @EXTRA@ @words 2>$null)
    $directive = 0
    if ($out.Count -gt 0 -and $out[-1] -match '^:(\d+)$') {
        $directive = [int]$Matches[1]
        if ($out.Count -gt 1) { $out = @($out[0..($out.Count - 2)]) } else { $out = @() }
    }
    __@FUNC@_debug "directive: $directive"

    # 1: error, 2: no space, 4: no file names, 8: file extensions,
    # 16: directories, 32: keep the order.
    if (($directive -band 1) -ne 0) {
        return
    }
    if (($directive -band 8) -ne 0 -or ($directive -band 16) -ne 0) {
        # Let PowerShell complete file and directory names.
        return
    }

    $current = $WordToComplete
    if ($current -like '--*=*') {
        $current = $current.Split('=', 2)[1]
    }
    $results = @()
    foreach ($line in $out) {
        if ($line -eq '') { continue }
        $parts = $line.Split("`t", 2)
        $name = $parts[0]
        $desc = if ($parts.Count -gt 1 -and $parts[1] -ne '') { $parts[1] } else { $name }
        if (-not $name.StartsWith($current)) { continue }
        $text = $name -replace '(\s|#|@|\$|;|,|''|\{|\}|\(|\)|"|`|\||<|>|&)', '`$1'
        $results += [System.Management.Automation.CompletionResult]::new($text, $name, 'ParameterValue', $desc)
    }
    if ($results.Count -eq 0 -and ($directive -band 4) -ne 0) {
        # An empty answer keeps PowerShell from offering file names.
        return ''
    }
    if (($directive -band 32) -eq 0) {
        $results = @($results | Sort-Object -Property ListItemText)
    }
    $results
}

Register-ArgumentCompleter -Native -CommandName '@PROG@' -ScriptBlock $__@FUNC@CompleterBlock
)SCRIPT";

}  // namespace

// The bash and zsh templates have no @EXTRA@, so these two take only the program name.
std::string BashCompletionScript(std::string_view program) { return fillTemplate(kBash, program); }

std::string ZshCompletionScript(std::string_view program) { return fillTemplate(kZsh, program); }

// includeDesc picks the hidden subcommand the fish script runs: true gives __complete and false
// gives __completeNoDesc.
std::string FishCompletionScript(std::string_view program, bool includeDesc) {
  return fillTemplate(kFish, program, includeDesc ? "__complete" : "__completeNoDesc");
}

// Same choice as for fish. The PowerShell script shows the name itself as the description when a
// line carries none.
std::string PowerShellCompletionScript(std::string_view program, bool includeDesc) {
  return fillTemplate(kPowerShell, program, includeDesc ? "__complete" : "__completeNoDesc");
}

}  // namespace kov::cmdtree
