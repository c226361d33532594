export const FALLBACK_ERROR = 'Something went wrong.';

/** The error banner's text for any failure a command or the bridge can produce. */
export function errorText(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error && failure.message !== '') return failure.message;
  if (failure !== null && typeof failure === 'object') {
    const message = (failure as { message?: unknown }).message;
    if (typeof message === 'string' && message.trim() !== '') return message;
  }
  try {
    const json = JSON.stringify(failure);
    if (typeof json === 'string') return json;
  } catch {
    // Cyclic or otherwise unserialisable: use the generic text.
  }
  return FALLBACK_ERROR;
}
