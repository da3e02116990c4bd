// The demo's "installer": a tiny 64-bit Windows program, made here byte by
// byte, that shows the command line it was started with in a message box and
// ends. It installs nothing; it shows that the client handed it over, with
// which arguments. Under Linux, `wine` runs it.
//
//   import { demoInstaller } from "./demo_installer.mjs";
//   const bytes = demoInstaller({ caption: "Zolvi 0.3.0", padTo: 4 << 20 });
//
// The program is one section holding the code, the caption and the import
// table (GetCommandLineA and ExitProcess from KERNEL32, MessageBoxA from
// USER32). `padTo` appends zeros after it, which Windows ignores, so that the
// download is large enough to watch.

const FILE_ALIGNMENT = 0x200;
const SECTION_ALIGNMENT = 0x1000;
const SECTION_RVA = 0x1000;
const IMAGE_BASE = 0x140000000n;

const align = (value, to) => Math.ceil(value / to) * to;

// The section's bytes: code first, then data; `rva(label)` gives addresses.
class Section {
  constructor() {
    this.bytes = [];
    this.labels = new Map();
    this.fixups = []; // [offset of a rel32, label, end of the instruction]
  }
  get size() {
    return this.bytes.length;
  }
  label(name) {
    this.labels.set(name, this.size);
  }
  emit(...bytes) {
    this.bytes.push(...bytes);
  }
  // An instruction ending in a 32-bit offset from its end to `label`.
  emitRelative(opcode, label) {
    this.emit(...opcode);
    this.fixups.push([this.size, label]);
    this.emit(0, 0, 0, 0);
  }
  u16(value) {
    this.emit(value & 0xff, (value >> 8) & 0xff);
  }
  u32(value) {
    for (let i = 0; i < 4; i++) this.emit((value >>> (8 * i)) & 0xff);
  }
  u64(value) {
    this.u32(value);
    this.u32(0);
  }
  text(value) {
    this.emit(...Buffer.from(value + "\0", "latin1"));
  }
  alignTo(n) {
    while (this.size % n) this.emit(0);
  }
  rva(label) {
    return SECTION_RVA + this.labels.get(label);
  }
  finish() {
    for (const [at, label] of this.fixups) {
      const relative = this.labels.get(label) - (at + 4);
      const buffer = Buffer.alloc(4);
      buffer.writeInt32LE(relative);
      this.bytes.splice(at, 4, ...buffer);
    }
    return Buffer.from(this.bytes);
  }
}

export function demoInstaller({ caption, padTo = 0 }) {
  const s = new Section();
  // sub rsp, 40 (shadow space, stack aligned for the calls)
  s.emit(0x48, 0x83, 0xec, 0x28);
  s.emitRelative([0xff, 0x15], "iat_GetCommandLineA"); // call [GetCommandLineA]
  s.emit(0x48, 0x89, 0xc2); // mov rdx, rax: the text
  s.emit(0x31, 0xc9); // xor ecx, ecx: no owner window
  s.emitRelative([0x4c, 0x8d, 0x05], "caption"); // lea r8, [caption]
  s.emit(0x41, 0xb9, 0x40, 0, 0, 0); // mov r9d, MB_ICONINFORMATION
  s.emitRelative([0xff, 0x15], "iat_MessageBoxA"); // call [MessageBoxA]
  s.emit(0x31, 0xc9); // xor ecx, ecx: exit code 0
  s.emitRelative([0xff, 0x15], "iat_ExitProcess"); // call [ExitProcess]
  s.emit(0xcc); // int3: never reached

  s.alignTo(8);
  s.label("caption");
  s.text(caption);

  // Hint/name entries and library names.
  const imports = { "KERNEL32.dll": ["GetCommandLineA", "ExitProcess"], "USER32.dll": ["MessageBoxA"] };
  for (const [library, functions] of Object.entries(imports)) {
    s.alignTo(2);
    s.label(`name_${library}`);
    s.text(library);
    for (const name of functions) {
      s.alignTo(2);
      s.label(`hint_${name}`);
      s.u16(0);
      s.text(name);
    }
  }
  // Lookup tables and address tables (which the loader fills), one of each
  // per library, each ending with a zero entry.
  for (const kind of ["ilt", "iat"]) {
    for (const [library, functions] of Object.entries(imports)) {
      s.alignTo(8);
      s.label(`${kind}_${library}`);
      for (const name of functions) {
        s.label(`${kind}_${name}`);
        s.u64(0); // filled below, once every label is known
      }
      s.u64(0);
    }
  }
  s.alignTo(4);
  s.label("descriptors");
  for (const library of Object.keys(imports)) {
    s.u32(0); // OriginalFirstThunk, filled below
    s.u32(0); // TimeDateStamp
    s.u32(0); // ForwarderChain
    s.u32(0); // Name, filled below
    s.u32(0); // FirstThunk, filled below
  }
  for (let i = 0; i < 5; i++) s.u32(0);
  s.label("end");

  const body = s.finish();
  const put32 = (label, value, extra = 0) => body.writeUInt32LE(value, s.labels.get(label) + extra);
  for (const [library, functions] of Object.entries(imports)) {
    for (const name of functions) {
      body.writeUInt32LE(s.rva(`hint_${name}`), s.labels.get(`ilt_${name}`));
      body.writeUInt32LE(s.rva(`hint_${name}`), s.labels.get(`iat_${name}`));
    }
  }
  Object.keys(imports).forEach((library, i) => {
    put32("descriptors", s.rva(`ilt_${library}`), 20 * i);
    put32("descriptors", s.rva(`name_${library}`), 20 * i + 12);
    put32("descriptors", s.rva(`iat_${library}`), 20 * i + 16);
  });

  const rawSize = align(body.length, FILE_ALIGNMENT);
  const imageSize = SECTION_RVA + align(body.length, SECTION_ALIGNMENT);
  const iatStart = s.labels.get("iat_KERNEL32.dll");
  const iatSize = s.labels.get("descriptors") - iatStart;

  const headers = Buffer.alloc(FILE_ALIGNMENT);
  headers.write("MZ", 0, "latin1");
  headers.writeUInt32LE(0x40, 0x3c); // where the PE header starts
  let at = 0x40;
  headers.write("PE\0\0", at, "latin1");
  at += 4;
  // COFF header
  headers.writeUInt16LE(0x8664, at); // x86-64
  headers.writeUInt16LE(1, at + 2); // one section
  headers.writeUInt16LE(240, at + 16); // size of the optional header
  headers.writeUInt16LE(0x0023, at + 18); // executable, large addresses, no relocations
  at += 20;
  // Optional header, PE32+
  const optional = at;
  headers.writeUInt16LE(0x20b, at);
  headers.writeUInt32LE(rawSize, at + 4); // size of code
  headers.writeUInt32LE(SECTION_RVA, at + 16); // entry point
  headers.writeUInt32LE(SECTION_RVA, at + 20); // base of code
  headers.writeBigUInt64LE(IMAGE_BASE, at + 24);
  headers.writeUInt32LE(SECTION_ALIGNMENT, at + 32);
  headers.writeUInt32LE(FILE_ALIGNMENT, at + 36);
  headers.writeUInt16LE(6, at + 40); // operating system 6.0
  headers.writeUInt16LE(6, at + 48); // subsystem 6.0
  headers.writeUInt32LE(imageSize, at + 56);
  headers.writeUInt32LE(FILE_ALIGNMENT, at + 60); // size of the headers
  headers.writeUInt16LE(2, at + 68); // Windows GUI
  headers.writeUInt16LE(0x8100, at + 70); // NX compatible, terminal-server aware
  headers.writeBigUInt64LE(0x100000n, at + 72); // stack reserve
  headers.writeBigUInt64LE(0x1000n, at + 80); // stack commit
  headers.writeBigUInt64LE(0x100000n, at + 88); // heap reserve
  headers.writeBigUInt64LE(0x1000n, at + 96); // heap commit
  headers.writeUInt32LE(16, at + 108); // data directories
  const directory = (index, rva, size) => {
    headers.writeUInt32LE(rva, optional + 112 + 8 * index);
    headers.writeUInt32LE(size, optional + 112 + 8 * index + 4);
  };
  directory(1, s.rva("descriptors"), s.labels.get("end") - s.labels.get("descriptors"));
  directory(12, SECTION_RVA + iatStart, iatSize);
  at = optional + 240;
  // The one section header
  headers.write(".text", at, "latin1");
  headers.writeUInt32LE(body.length, at + 8); // virtual size
  headers.writeUInt32LE(SECTION_RVA, at + 12);
  headers.writeUInt32LE(rawSize, at + 16);
  headers.writeUInt32LE(FILE_ALIGNMENT, at + 20); // where its bytes start in the file
  headers.writeUInt32LE(0xe0000060, at + 36); // code, data, execute, read, write

  const program = Buffer.concat([headers, body, Buffer.alloc(rawSize - body.length)]);
  return padTo > program.length ? Buffer.concat([program, Buffer.alloc(padTo - program.length)]) : program;
}
