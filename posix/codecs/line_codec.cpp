/*
 * Runs a line's bytes through its layers in both directions, keeping each layer's state between
 * calls. A connection begins with start, which may leave the codec asking for the character set;
 * decode then holds back what is typed until the probe has a verdict or stop_probing ends the
 * wait. Both ways out go through settle_probe, which fixes the character set that later encoding
 * and decoding use.
 */
#include "posix/codecs/line_codec.h"

#include <algorithm>

namespace posix {

void LineCodec::start(std::string& to_caller) {
    clear_home = ClearHome{};
    telnet = TelnetSession{};
    utf8_input = Utf8Input{};
    probe = CharsetProbe{};
    typed_while_asking.clear();
    utf8 = line_options.charset == Charset::utf8;
    asking = line_options.charset == Charset::automatic;
    if (line_options.telnet) telnet_start(telnet, to_caller);
    // After telnet's offer, so that a client in character mode passes the answers at once.
    if (asking) to_caller += charset_probe_query;
}

size_t LineCodec::longest_encoding() const {
    if (utf8) return utf8_longest_byte;
    return line_options.telnet ? 2 : 1;
}

size_t LineCodec::longest_output_byte() const {
    // The worst case of both layers multiplied: with the cursor home and telnet on PC bytes, 4 * 2
    // = 8.
    return (line_options.clearhome ? clear_home_longest_byte : 1) * longest_encoding();
}

size_t LineCodec::encode(std::span<const uint8_t> in, std::span<uint8_t> out, size_t& written) {
    // This also keeps the cursor home's output within its buffer, which holds encode_chunk bytes.
    out = out.first(std::min(out.size(), encode_chunk));
    size_t taken = 0;
    if (line_options.clearhome) {
        // No more than the encoding after it takes whole, however far that lengthens it.
        size_t homed_count = 0;
        // These bytes count as taken and the clear's state has moved past them, so any that the
        // next encoding left behind would be lost. With 1024 bytes of output and telnet doubling,
        // at most 512 are prepared.
        taken = clear_home_encode(clear_home, in, std::span<uint8_t>(homed.data(), out.size() / longest_encoding()),
                                  homed_count);
        in = std::span<const uint8_t>(homed.data(), homed_count);
    }
    size_t encoded = 0;
    // UTF-8 never gives the byte 0xFF, so over telnet it needs no doubling.
    if (utf8) {
        encoded = utf8_encode(in, out, written);
    } else if (line_options.telnet) {
        encoded = telnet_encode(in, out, written);
    } else {
        written = std::min(in.size(), out.size());
        std::copy_n(in.begin(), written, out.begin());
        encoded = written;
    }
    // The encoder's count is of the lengthened bytes, so with the cursor home on, the count of the
    // door's own bytes is returned.
    return line_options.clearhome ? taken : encoded;
}

size_t LineCodec::to_pc(std::span<const uint8_t> in, uint8_t* out) {
    size_t n = in.size();
    if (utf8)
        n = utf8_decode(utf8_input, in, out);
    else
        std::copy(in.begin(), in.end(), out);
    if (line_options.delbs)
        for (size_t i = 0; i < n; ++i) out[i] = del_as_backspace(out[i]);
    return n;
}

size_t LineCodec::settle_probe(uint8_t* out, std::string& to_caller) {
    asking = false;
    // The character set must be known before the waiting bytes are converted, as to_pc chooses by
    // it. They are cleared only afterwards, because the span points into the queue.
    utf8 = probe.verdict == ProbeVerdict::utf8;
    charset_probe_clean_up(probe, to_caller);
    const size_t n = to_pc(std::span<const uint8_t>(typed_while_asking.front(), typed_while_asking.size()), out);
    typed_while_asking.clear();
    return n;
}

size_t LineCodec::stop_probing(uint8_t* out, std::string& to_caller) {
    if (!asking) return 0;
    charset_probe_give_up(probe, typed_while_asking);
    return settle_probe(out, to_caller);
}

size_t LineCodec::decode(std::span<const uint8_t> in, uint8_t* out, std::string& to_caller) {
    in = in.first(std::min(in.size(), decode_chunk));
    if (line_options.telnet) {
        // Telnet gives at most one data byte for each byte read, so a full chunk fits the buffer.
        const size_t n = telnet_decode(telnet, in, unframed.data(), to_caller);
        in = std::span<const uint8_t>(unframed.data(), n);
    }
    if (!asking) return to_pc(in, out);
    // Bytes that follow the last report in the same read join the queue too, so settling returns
    // them after the earlier typing, in order.
    charset_probe_take(probe, in, typed_while_asking);
    return probe.verdict == ProbeVerdict::waiting ? 0 : settle_probe(out, to_caller);
}

}  // namespace posix
