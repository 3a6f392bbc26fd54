/*
 * Decodes one complete Brotli stream, in a single call, into a buffer of exactly the expected
 * size. The decoder's result becomes either that buffer or an error text. The unique_ptr's deleter
 * destroys the decoder instance on every return path.
 */
#include "core/brotli_decode.hpp"

#include <brotli/decode.h>

#include <memory>

namespace nimbra {
namespace {

struct DecoderDestroy {
  void operator()(BrotliDecoderState* state) const noexcept { BrotliDecoderDestroyInstance(state); }
};
using DecoderPtr = std::unique_ptr<BrotliDecoderState, DecoderDestroy>;

}  // namespace

Result<std::string> brotli_decompress(std::span<const std::uint8_t> compressed, std::size_t expected_size) {
  DecoderPtr decoder{BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)};
  if (!decoder) return Error{"cannot create a Brotli decoder"};

  // The size is known, so the stream decodes straight into its final buffer; a stream
  // that wants to write beyond it is larger than recorded and is refused.
  std::string output(expected_size, '\0');
  std::size_t available_in = compressed.size();
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_out = output.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(output.data());

  // All of the input and the whole buffer go into one call, and no second call follows. So
  // NEEDS_MORE_OUTPUT means the stream decodes to more than expected_size, and NEEDS_MORE_INPUT
  // means the input ended mid-stream.
  const BrotliDecoderResult result =
      BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
  switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      if (available_in != 0) return Error{"unexpected bytes after the end of the Brotli stream"};
      // available_out counts the bytes left unwritten. For example, with 100 expected and 40 left,
      // the error reads "decodes to 60 bytes instead of 100".
      if (available_out != 0) {
        return Error{"Brotli data decodes to " + std::to_string(expected_size - available_out) +
                     " bytes instead of " + std::to_string(expected_size)};
      }
      return output;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return Error{"Brotli data decodes to more than " + std::to_string(expected_size) + " bytes"};
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return Error{"the Brotli stream is truncated"};
    case BROTLI_DECODER_RESULT_ERROR:
      // The error case leaves the switch so that the decoder's own error code can be reported as
      // text.
      break;
  }
  return Error{std::string("corrupt Brotli data: ") +
               BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get()))};
}

}  // namespace nimbra
