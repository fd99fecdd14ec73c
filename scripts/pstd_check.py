#!/usr/bin/env python3
"""Checks a title VOB against the program stream system target decoder
(ISO/IEC 13818-1 2.5.2) as the muxer meets it, independently of the muxer:

- every pack's SCR at least 2048 bytes at 10.08 Mbit/s after the one before;
- video: each picture's bytes in the 232 KiB buffer by its decoding time, the
  decoding times taken from the stamped DTS and the field counts of the
  elementary stream (ISO/IEC 13818-2 C.9), no overflow;
- audio: each frame's bytes in the buffer (MPEG audio 4 KiB, AC-3 16 KiB,
  linear PCM 58 KiB) by its presentation time, no overflow; the last frame
  complete.

Usage: pstd_check.py VTS_01_1.VOB  (prints one line per kind of fault and a
summary; exit status 1 on a fault)."""
import sys

RATE = 1260000  # bytes per second
PACK_27MHZ = 2048 * 27000000 / RATE


def ts(b, o):
    return ((b[o] >> 1) & 7) << 30 | b[o + 1] << 22 | (b[o + 2] >> 1) << 15 | b[o + 3] << 7 | b[o + 4] >> 1


def scr27(p):
    base = ((p[4] >> 3) & 7) << 30 | (p[4] & 3) << 28 | p[5] << 20 | (p[6] >> 3) << 15 | \
        (p[6] & 3) << 13 | p[7] << 5 | p[8] >> 3
    ext = (p[8] & 3) << 7 | p[9] >> 1
    return base * 300 + ext


def packets(data):
    for i in range(0, len(data) - 2047, 2048):
        p = data[i:i + 2048]
        code = p[17]
        if code == 0xBB:
            yield i // 2048, scr27(p), 'nav', None, b''
            continue
        length = p[18] << 8 | p[19]
        hdl = p[22]
        flags = p[21]
        pts = ts(p, 23) if flags & 0x80 else None
        dts = ts(p, 28) if (flags & 0xC0) == 0xC0 else pts
        payload = p[23 + hdl:20 + length]
        kind = 'video' if code == 0xE0 else 'mpa' if code == 0xC0 else 'bd' if code == 0xBD else None
        yield i // 2048, scr27(p), kind, (pts, dts), payload


FRAME_RATES = {1: (24000, 1001), 2: (24, 1), 3: (25, 1), 4: (30000, 1001), 5: (30, 1),
               6: (50, 1), 7: (60000, 1001), 8: (60, 1)}


def video_pictures(es):
    """Pictures in decoding order: (start offset, type, fields). A picture's
    access unit starts with the sequence and GOP headers before it."""
    pics, prog, rate, i, head = [], False, (30000, 1001), 0, None
    while True:
        i = es.find(b'\x00\x00\x01', i)
        if i < 0 or i + 9 > len(es):
            break
        c = es[i + 3]
        if c in (0xB3, 0xB8) and head is None:
            head = i
        if c == 0xB3:
            rate = FRAME_RATES.get(es[i + 7] & 15, rate)
        elif c == 0x00:
            pics.append([i if head is None else head, (es[i + 5] >> 3) & 7, 2])
            head = None
        elif c == 0xB5:
            ident = es[i + 4] >> 4
            if ident == 1:
                prog = bool(es[i + 5] & 8)
            elif ident == 8 and pics:
                structure = es[i + 6] & 3
                tff, rff = es[i + 7] >> 7, (es[i + 7] >> 1) & 1
                pics[-1][2] = 1 if structure != 3 else (2 * (1 + rff + rff * tff) if prog else 2 + rff)
        i += 3
    return pics, rate


def main(path):
    data = open(path, 'rb').read()
    faults = {}

    def fault(kind, text):
        faults.setdefault(kind, []).append(text)

    last_scr, back, close = None, 0, 0
    video_es, video_arrival = bytearray(), []  # arrival time (27 MHz) of each ES byte run
    first_dts = None
    audio = []  # (arrival end, payload, pts, kind)
    for lbn, scr, kind, stamps, payload in packets(data):
        if last_scr is not None and scr < last_scr + PACK_27MHZ - 1:
            back += scr < last_scr
            close += scr >= last_scr
            fault('scr', 'pack %d: SCR %.0f after %.0f' % (lbn, scr / 300, last_scr / 300))
        last_scr = scr
        arrive = scr + PACK_27MHZ
        if kind == 'video':
            if stamps[1] is not None and first_dts is None:
                first_dts = stamps[1]
            video_arrival.append((len(video_es), len(payload), arrive))
            video_es += payload
        elif kind in ('mpa', 'bd'):
            audio.append((arrive, payload, stamps[0], kind, lbn))
    es = bytes(video_es)
    pics, (num, den) = video_pictures(es)
    field = 45000 * den / num
    # Decoding times: the stamped first one, then C.9 of 13818-2.
    dts, t, anchor = [], 0, 2
    for _, typ, fields in pics:
        dts.append(first_dts + t * field)
        if typ == 3:
            t += fields
        else:
            t += anchor
            anchor = fields
    ends = [p[0] for p in pics[1:]] + [len(es)]
    starts = [0] + [p[0] for p in pics[1:]]
    # arrival of byte offset -> by pack runs
    runs = video_arrival
    r = 0
    late = 0
    for n, end in enumerate(ends):
        while r + 1 < len(runs) and runs[r + 1][0] < end:
            r += 1
        if runs[r][2] > dts[n] * 300 + 1:
            late += 1
            if late <= 3:
                fault('video late', 'picture %d (DTS %.0f) in at %.0f' % (n, dts[n], runs[r][2] / 300))
    if late > 3:
        fault('video late', '... %d pictures late in all' % late)
    # Video buffer: at each pack arrival, bytes in minus pictures decoded.
    k, removed, peak = 0, 0, 0
    for off, size, arrive in runs:
        while k < len(pics) and dts[k] * 300 <= arrive - PACK_27MHZ:
            removed = ends[k]
            k += 1
        peak = max(peak, off + size - removed)
    if peak > 232 * 1024:
        fault('video buffer', 'peak %d bytes' % peak)
    if back or close:
        fault('scr', '%d packs with the SCR running back, %d closer than the mux rate' % (back, close))
    check_audio(audio, fault)
    for kind, texts in faults.items():
        for text in texts[:5]:
            print('%s: %s' % (kind, text))
    print('%d packs, %d pictures, video buffer peak %d bytes, %d audio packs: %s' %
          (len(data) // 2048, len(pics), peak, len(audio), 'faults' if faults else 'no fault'))
    return 1 if faults else 0


AC3_SIZES = [64, 64, 80, 80, 96, 96, 112, 112, 128, 128, 160, 160, 192, 192, 224, 224, 256, 256,
             320, 320, 384, 384, 448, 448, 512, 512, 640, 640, 768, 768, 896, 896, 1024, 1024,
             1152, 1152, 1280, 1280]


def check_audio(audio, fault):
    if not audio:
        return
    kind = audio[0][3]
    sub = audio[0][1][0] if kind == 'bd' else None
    if kind == 'mpa':
        size, skip, ticks = 4096, 0, 2160
    elif 0x80 <= sub <= 0x87:
        size, skip, ticks = 16384, 4, 2880
    else:
        size, skip, ticks = 58 * 1024, 7, 150
    stream, arrivals = bytearray(), []
    for arrive, payload, pts, _, lbn in audio:
        arrivals.append((len(stream), arrive))
        stream += payload[skip:]
    first_pts = audio[0][2]
    frames = []  # (start, end)
    if ticks == 150:
        step = 320
        frames = [(i, i + step) for i in range(0, len(stream) - step + 1, step)]
        if len(stream) % step:
            fault('audio end', 'last frame incomplete')
    else:
        i = 0
        while i + 6 <= len(stream):
            if kind == 'mpa':
                if stream[i] != 0xFF or stream[i + 1] & 0xE0 != 0xE0:
                    fault('audio sync', 'no frame header at byte %d' % i)
                    break
                br = [0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384][stream[i + 2] >> 4]
                length = 144000 * br // 48000 + ((stream[i + 2] >> 1) & 1)
            else:
                if stream[i] != 0x0B or stream[i + 1] != 0x77:
                    fault('audio sync', 'no frame header at byte %d' % i)
                    break
                length = 2 * AC3_SIZES[stream[i + 4] & 0x3F]
            if i + length > len(stream):
                fault('audio end', 'last frame incomplete (%d of %d bytes)' % (len(stream) - i, length))
                break
            frames.append((i, i + length))
            i += length
    r, late, removed, peak, k = 0, 0, 0, 0, 0
    for n, (start, end) in enumerate(frames):
        while r + 1 < len(arrivals) and arrivals[r + 1][0] < end:
            r += 1
        due = (first_pts + n * ticks) * 300
        if arrivals[r][1] > due + 1:
            late += 1
            if late <= 3:
                fault('audio late', 'frame %d (PTS %.0f) in at %.0f' % (n, due / 300, arrivals[r][1] / 300))
    for j, (off, arrive) in enumerate(arrivals):
        while k < len(frames) and (first_pts + k * ticks) * 300 <= arrive - PACK_27MHZ:
            removed = frames[k][1]
            k += 1
        top = arrivals[j + 1][0] if j + 1 < len(arrivals) else len(stream)
        peak = max(peak, top - removed)
    if peak > size:
        fault('audio buffer', 'peak %d of %d bytes' % (peak, size))
    # How far ahead of its PTS each pack arrives, in ms.
    leads = [(pts * 300 - arrive) / 27000 for arrive, _, pts, _, _ in audio if pts is not None]
    print('audio: %d frames, buffer peak %d of %d bytes, packs in %.0f to %.0f ms ahead (mean %.0f)' %
          (len(frames), peak, size, min(leads), max(leads), sum(leads) / len(leads)))


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
