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
// bytes still missing, BH how it ended (kReceived, kPaused, kNoPort), BL the
// line status bits it saw (kLineFaults among them: overrun, parity,
// framing, break).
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
    "\x74\x47"          // 0F JE 58
    "\xA8\x40"          // 11 TEST AL,40        DEBUG's last byte has gone out
    "\x74\xF7"          // 13 JZ 0C
    "\x83\xEA\x03"      // 15 SUB DX,3          FIFO control (IIR when read)
    "\xEC"              // 18 IN AL,DX
    "\x24\xC0"          // 19 AND AL,C0         the FIFOs were on
    "\x88\xC4"          // 1B MOV AH,AL
    "\xB0\x01"          // 1D MOV AL,01         FIFOs on: the line need not wait for each byte
    "\xEE"              // 1F OUT DX,AL
    "\x83\xC2\x02"      // 20 ADD DX,2          modem control
    "\xEC"              // 23 IN AL,DX
    "\x89\xC5"          // 24 MOV BP,AX         both kept, to be put back
    "\x0C\x02"          // 26 OR AL,2           RTS
    "\xEE"              // 28 OUT DX,AL
    "\x83\xEA\x04"      // 29 SUB DX,4          the transmitter
    "\xB0\x06"          // 2C MOV AL,06         ACK: ready
    "\xEE"              // 2E OUT DX,AL
    "\x83\xC2\x05"      // 2F ADD DX,5          the line status register
    "\x8B\x36\x6C\x00"  // 32 MOV SI,[006C]     the clock as the wait begins
    "\xEC"              // 36 IN AL,DX
    "\xA8\x01"          // 37 TEST AL,1         a byte has come
    "\x75\x0E"          // 39 JNZ 49
    "\xA1\x6C\x00"      // 3B MOV AX,[006C]
    "\x29\xF0"          // 3E SUB AX,SI
    "\x3D\x24\x00"      // 40 CMP AX,0024       36 ticks
    "\x72\xF1"          // 43 JB 36
    "\xB7\x01"          // 45 MOV BH,1          a pause
    "\xEB\x13"          // 47 JMP 5C
    "\x08\xC3"          // 49 OR BL,AL          the line status seen
    "\x83\xEA\x05"      // 4B SUB DX,5
    "\xEC"              // 4E IN AL,DX          the byte
    "\xAA"              // 4F STOSB
    "\x83\xC2\x05"      // 50 ADD DX,5
    "\x49"              // 53 DEC CX
    "\x75\xDC"          // 54 JNZ 32
    "\xEB\x04"          // 56 JMP 5C
    "\xB7\x02"          // 58 MOV BH,2          no UART: nothing to put back
    "\xEB\x12"          // 5A JMP 6E
    "\x4A"              // 5C DEC DX            modem control
    "\x89\xE8"          // 5D MOV AX,BP
    "\xEE"              // 5F OUT DX,AL         put back
    "\x83\xEA\x02"      // 60 SUB DX,2          FIFO control
    "\x88\xE0"          // 63 MOV AL,AH
    "\x3C\x01"          // 65 CMP AL,1          C0 (on) becomes C1, 00 stays
    "\xF5"              // 67 CMC
    "\x14\x00"          // 68 ADC AL,0
    "\xEE"              // 6A OUT DX,AL         put back
    "\x83\xC2\x03"      // 6B ADD DX,3
    "\x90";             // 6E NOP, where G stops
inline constexpr std::string_view kReceiverCode(kReceiverBytes, sizeof kReceiverBytes - 1);

// Where the receiver stands in the check segment, after the sum code, and
// where G stops.
inline constexpr uint16_t kReceiverOffset = 0x20;
inline constexpr uint16_t kReceiverStop = kReceiverOffset + 0x6E;

// BH after a run.
inline constexpr uint8_t kReceived = 0;
inline constexpr uint8_t kPaused = 1;
inline constexpr uint8_t kNoPort = 2;
// The line status bits of a fault: overrun, parity, framing, break.
inline constexpr uint8_t kLineFaults = 0x1E;

}  // namespace send
