// Replaced by Vite when the page is built (see vite.config.ts).
declare const __QUILLBAY_PLATFORM__: string;
