// The receiver of --fast: 8086 code, entered with E beside the check code
// and run with G, that reads the file's bytes from the UART itself, as fast
// as the line brings them, and stores them at ES:DI. It never reprograms
// the line: it reads the speed DOS set. Between two bytes it does nothing
// but wait for the next, and after about two seconds without one (36 ticks
// of the BIOS clock at 0040:006C) it returns.
//
// In: ES:DI where the bytes go, CX how many (0: 65,536), DX the UART's base
// port. Once DEBUG's last byte has gone out it turns the UART's FIFOs on
// (a 16550's; an 8250 has none) and raises RTS for as long as it reads,
// puts both back at the end, and sends ACK once it is ready. Out: CX the
// bytes still missing, BH how it ended (kReceived, kPaused, kNoPort; and
// kDropped when bytes came past the count or after a pause, which it reads
// and drops until the line is quiet, so that none reaches DEBUG as a
// command), BL the line status bits it saw (kLineFaults among them:
// overrun, parity, framing, break).
#pragma once

#include <cstdint>
#include <string_view>

namespace send {

// (An array, for the code holds zero bytes, at which a C string would end.)
inline constexpr char kReceiverBytes[] =
    "\xFB"              // 00 STI: the clock must tick for the pause to end
    "\xFC"              // 01 CLD
    "\xB8\x40\x00"      // 02 MOV AX,0040
    "\x8E\xD8"          // 05 MOV DS,AX         the BIOS data area
    "\x31\xDB"          // 07 XOR BX,BX
    "\x83\xC2\x05"      // 09 ADD DX,5          the line status register
    "\xEC"              // 0C IN AL,DX
    "\x3C\xFF"          // 0D CMP AL,FF         no UART here
    "\x75\x05"          // 0F JNE 16
    "\xB7\x02"          // 11 MOV BH,2          nothing to put back
    "\xE9\x82\x00"      // 13 JMP 98
    "\xA8\x40"          // 16 TEST AL,40        DEBUG's last byte has gone out
    "\x74\xF2"          // 18 JZ 0C
    "\x83\xEA\x03"      // 1A SUB DX,3          FIFO control (IIR when read)
    "\xEC"              // 1D IN AL,DX
    "\x24\xC0"          // 1E AND AL,C0         the FIFOs were on
    "\x88\xC4"          // 20 MOV AH,AL
    "\xB0\x01"          // 22 MOV AL,01         FIFOs on: the line need not wait for each byte
    "\xEE"              // 24 OUT DX,AL
    "\x83\xC2\x02"      // 25 ADD DX,2          modem control
    "\xEC"              // 28 IN AL,DX
    "\x89\xC5"          // 29 MOV BP,AX         both kept, to be put back
    "\x0C\x02"          // 2B OR AL,2           RTS
    "\xEE"              // 2D OUT DX,AL
    "\x83\xEA\x04"      // 2E SUB DX,4          the transmitter
    "\xB0\x06"          // 31 MOV AL,06         ACK: ready
    "\xEE"              // 33 OUT DX,AL
    "\x83\xC2\x05"      // 34 ADD DX,5          the line status register
    "\x8B\x36\x6C\x00"  // 37 MOV SI,[006C]     the clock as the wait begins
    "\xEC"              // 3B IN AL,DX
    "\xA8\x01"          // 3C TEST AL,1         a byte has come
    "\x75\x0E"          // 3E JNZ 4E
    "\xA1\x6C\x00"      // 40 MOV AX,[006C]
    "\x29\xF0"          // 43 SUB AX,SI
    "\x3D\x24\x00"      // 45 CMP AX,0024       36 ticks
    "\x72\xF1"          // 48 JB 3B
    "\xB7\x01"          // 4A MOV BH,1          a pause
    "\xEB\x0D"          // 4C JMP 5B
    "\x08\xC3"          // 4E OR BL,AL          the line status seen
    "\x83\xEA\x05"      // 50 SUB DX,5
    "\xEC"              // 53 IN AL,DX          the byte
    "\xAA"              // 54 STOSB
    "\x83\xC2\x05"      // 55 ADD DX,5
    "\x49"              // 58 DEC CX
    "\x75\xDC"          // 59 JNZ 37
    "\x51"              // 5B PUSH CX           bytes past the count, or after a pause, are
    "\xB9\x02\x00"      // 5C MOV CX,0002       read and dropped until the line is quiet:
    "\x80\xFF\x01"      // 5F CMP BH,1          2 ticks, or 36 after a pause, so that none
    "\x75\x03"          // 62 JNE 67
    "\xB9\x24\x00"      // 64 MOV CX,0024
    "\x8B\x36\x6C\x00"  // 67 MOV SI,[006C]
    "\xEC"              // 6B IN AL,DX
    "\xA8\x01"          // 6C TEST AL,1
    "\x74\x0C"          // 6E JZ 7C
    "\x83\xEA\x05"      // 70 SUB DX,5
    "\xEC"              // 73 IN AL,DX
    "\x83\xC2\x05"      // 74 ADD DX,5
    "\x80\xCF\x04"      // 77 OR BH,4           a byte dropped
    "\xEB\xEB"          // 7A JMP 67
    "\xA1\x6C\x00"      // 7C MOV AX,[006C]
    "\x29\xF0"          // 7F SUB AX,SI
    "\x39\xC8"          // 81 CMP AX,CX
    "\x72\xE6"          // 83 JB 6B
    "\x59"              // 85 POP CX
    "\x4A"              // 86 DEC DX            modem control
    "\x89\xE8"          // 87 MOV AX,BP
    "\xEE"              // 89 OUT DX,AL         put back
    "\x83\xEA\x02"      // 8A SUB DX,2          FIFO control
    "\x88\xE0"          // 8D MOV AL,AH
    "\x3C\x01"          // 8F CMP AL,1          C0 (on) becomes C1, 00 stays
    "\xF5"              // 91 CMC
    "\x14\x00"          // 92 ADC AL,0
    "\xEE"              // 94 OUT DX,AL         put back
    "\x83\xC2\x03"      // 95 ADD DX,3
    "\x90";             // 98 NOP, where G stops
inline constexpr std::string_view kReceiverCode(kReceiverBytes, sizeof kReceiverBytes - 1);

// Where the receiver stands in the check segment, after the sum code, and
// where G stops.
inline constexpr uint16_t kReceiverOffset = 0x20;
inline constexpr uint16_t kReceiverStop = kReceiverOffset + 0x98;

// BH after a run.
inline constexpr uint8_t kReceived = 0;
inline constexpr uint8_t kPaused = 1;
inline constexpr uint8_t kNoPort = 2;
inline constexpr uint8_t kEnding = 3;   // the bits of BH that tell how it ended
inline constexpr uint8_t kDropped = 4;
// The line status bits of a fault: overrun, parity, framing, break.
inline constexpr uint8_t kLineFaults = 0x1E;

}  // namespace send
