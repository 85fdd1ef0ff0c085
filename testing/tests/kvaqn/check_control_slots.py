#!/usr/bin/env python3
"""Reads the KVAQN control's IDL and checks that every method the plug-in
calls sits at its vtable slot: slots 0-2 are IUnknown, 3-6 IDispatch, so the
n-th method of the interface (from 0) is slot n + 7."""
import re
import sys

EXPECTED = {
    14: "Open", 15: "Close", 18: "GetCurrentDeviceName", 20: "GetTimeout", 21: "SetTimeout", 22: "GetDeviceType", 23: "GetErrorText",
    24: "SetFrameFormat", 25: "ReleaseFrame", 30: "ActivateFrame", 34: "GetBytesPerPixel",
    35: "GetNativeWidth", 36: "GetNativeHeight", 41: "GetFrameBuffer", 42: "QueryCapability", 44: "Acquire",
    109: "GetInput", 110: "SelectInput", 123: "QueryFeatureFlag", 124: "StartPassthrough",
    125: "StopPassthrough", 130: "GetInputLineMask", 131: "GetOutputLineMask", 132: "ReadInputLines",
    133: "WriteOutputLines", 149: "IsFeatureSupported", 188: "GetCameraDepth", 189: "SetCameraDepth",
    47: "ReadInputLut", 48: "WriteInputLut", 206: "GetVariableScanMode",
    215: "GetDioConfig", 216: "SetDioConfig", 222: "GetScaleLimit",
    # settings block: getter slot and its setter after it
    49: "GetActiveLineCount", 50: "SetActiveLineCount", 55: "GetBoardValue56", 57: "GetBoardValue60",
    94: "SetBoardValue132", 175: "GetWriteGuardFlag", 176: "SetWriteGuardFlag", 194: "GetBoardValue284",
    195: "SetBoardValue284",
}
SIXTEEN_BIT = {57, 93, 94, 175, 176, 190, 191}
# Getter slots of the 48 settings-block properties.
GETTERS = [49, 51, 53, 55, 57, 59, 61, 63, 65, 67, 69, 71, 73, 75, 79, 81, 83, 85, 93, 95, 97, 99, 101, 111,
           113, 115, 117, 153, 155, 157, 159, 161, 163, 165, 167, 169, 171, 173, 175, 177, 179, 181, 183, 185,
           188, 190, 192, 194]

text = open(sys.argv[1]).read()
body = re.search(r"interface IKvaqnControl : IDispatch\s*\{(.*?)\};", text, re.S).group(1)
methods = re.findall(r"\[id\((\d+)\)\]\s*HRESULT\s+(\w+)\((.*?)\);", body, re.S)
errors = []
by_slot = {}
for index, (dispid, name, args) in enumerate(methods):
    slot = index + 7
    by_slot[slot] = (name, args)
    if int(dispid) != slot:
        errors.append(f"{name}: dispid {dispid} at slot {slot}")
if max(by_slot) != 222:
    errors.append(f"last slot {max(by_slot)}, not 222")
for slot, name in EXPECTED.items():
    got = by_slot.get(slot, ("<none>", ""))[0]
    if got != name:
        errors.append(f"slot {slot}: {got}, expected {name}")
if len(GETTERS) != 48:
    errors.append("getter table")
for g in GETTERS:
    name, args = by_slot[g]
    if not name.startswith("Get") or ("short*" in args) != (g in SIXTEEN_BIT):
        errors.append(f"slot {g}: {name}({args}) is not the right getter")
for slot, (name, args) in by_slot.items():
    if name.startswith("Reserved") and name != f"Reserved{slot}":
        errors.append(f"slot {slot}: placeholder named {name}")
disp = re.search(r"interface IKvaqnControlDisp : IKvaqnControl\s*\{(.*?)\};", text, re.S)
if not disp or disp.group(1).strip():
    errors.append("IKvaqnControlDisp must add nothing to IKvaqnControl")
if "A92DE364-EFE4-11D1-BF0C-0020AF152C2E" not in text or "DE2E69E4-20CD-4996-935E-64783D949FFA" not in text:
    errors.append("interface ids")
for e in errors:
    print(e)
print(f"{len(methods)} methods, {len(errors)} errors")
sys.exit(1 if errors else 0)
