#!/usr/bin/env bash
# Checks the dynamic exports of the two shared libraries:
#   liborvomake.so exports only its public entry points (those built so far);
#   libkvtutil.so exports no C++ (mangled) names, has the runtime services,
#   the whole KVTFile, Huff and Zemb families, the frame sources, the image
#   kit and the output writers, and every name it exports is declared in a public
#   header (nothing of the internals).
# Usage: check_exports.sh <libkvtutil.so> <liborvomake.so> <include dir>
set -euo pipefail
kvtutil=$1 orvomake=$2 include=$3
fail=0
bad() { echo "FAIL: $*"; fail=1; }

exports() { nm -D --defined-only "$1" | awk 'NF >= 3 { print $3 }' | sort -u; }
# Names declared with FW_API or FW_API_NODISCARD in the given headers.
declared() { grep -hoP '\bFW_API(_NODISCARD)?\b[^(;]*?\b\K[A-Za-z_]\w*(?=\s*\()' "$@" | sort -u; }

orvo_designed="OrvoMake OrvoMakePutVideo OrvoMakeConvertPixels OrvoMakeFlush OrvoMakeClose OrvoMakeSetMaxCPUs OrvoMix KVTTimerRead"
orvo_exports=$(exports "$orvomake")
for name in $orvo_exports; do
  [[ " $orvo_designed " == *" $name "* ]] || bad "liborvomake.so exports $name"
done
grep -qx KVTTimerRead <<<"$orvo_exports" || bad "liborvomake.so lacks KVTTimerRead"

kvt_required="KVTTimerRead utilmalloc utilfree
  KVTFileOpen KVTFileCreate KVTFileCreateWithRead KVTFileClose
  KVTFileGetPos KVTFileSetPos KVTFileIsInBuffer KVTFileSize KVTFileAtEnd KVTFileBitPos
  KVTFileByteAlign KVTFileAlign KVTFileFlush
  KVTFileGetNB KVTFileGet KVTFileGet8 KVTFileGet16 KVTFileGet32 KVTFileGetBits KVTFileGetLine
  KVTFilePutNB KVTFilePut KVTFilePut8 KVTFilePut16 KVTFilePut32 KVTFilePutBits
  KVTFileGetName KVTFileGetTime KVTFileSetTime KVTFileErase KVTFileRename
  HuffOpen HuffSetOutput HuffClose HuffInitStats HuffInitLasts HuffAddStat HuffStartEncode HuffEncode
  ZembOpen ZembAttachBuffer ZembDecodeFrame ZembAdvance ZembSeek ZembTrackSound ZembTrackSoundSize ZembClose
  GFileOpen GFileReset GFileClose GFileGet GFileCommandLine GFileBestPalette
  SFileOpen SFileGet SFileReset SFileClose SFileCommandLine
  CSFileCommandline CSFileOpen CSFileSetOutput CSFilePut CSFileClose
  KVTAVIInit KVTFlicOpen KVTFlicGetNext KVTFlicGoto KVTFlicGetPalette KVTFlicGetName KVTFlicClose
  QTFileOpen QTFileGet QTFileGoto QTFileClose QTSFileOpen QTSFileGet QTSFileGoto QTSFileClose KVTQTShutdown
  OGFileCreate OGFilePut OGFilePutSoundAmount OGFilePutSound OGFileClose OGFileSetAVICodec
  KVTOFlicCreate KVTOFlicPutNext KVTOFlicClose
  allocimage freeimage convertpaltorgb loadbmp bmpinfo loadgif gifinfo loadjpg jpeginfo
  loadpcx pcxinfo loadpng pnginfo loadtga tgainfo loadtif tiffinfo loadtgawithalpha loadtifwithalpha"
kvt_exports=$(exports "$kvtutil")
for name in $kvt_required; do
  grep -qx "$name" <<<"$kvt_exports" || bad "libkvtutil.so lacks $name"
done
kvt_declared=$(declared "$include"/kvt*.h)
for name in $kvt_exports; do
  [[ $name == _Z* ]] && { bad "libkvtutil.so exports C++ name $name"; continue; }
  grep -qx "$name" <<<"$kvt_declared" || bad "libkvtutil.so exports $name, declared in no public header"
done

if ((fail)); then exit 1; fi
echo "exports ok: liborvomake.so $(wc -w <<<"$orvo_exports"), libkvtutil.so $(wc -w <<<"$kvt_exports")"
