// Replaced by Vite when the page is built (see vite.config.ts).
declare const __QUILLBAY_PLATFORM__: string;

// Pictures imported by the page become files of the built page; the import is their address.
declare module '*.svg' {
  const url: string;
  export default url;
}
