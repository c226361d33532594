import { defineConfig } from 'vitest/config';

// A test of the page on another kind table (tests/kind_recipe) names that
// table's get_kinds answer here; otherwise the page reads src/generated/kinds.json.
const kindTable = process.env.QUILLBAY_KINDS_JSON;

// The page is served from the application's own origin inside the window:
// relative URLs, one script and one stylesheet, nothing inline.
export default defineConfig({
  base: './',
  resolve: {
    alias: kindTable ? [{ find: /^\.\.\/generated\/kinds\.json$/, replacement: kindTable }] : [],
  },
  // The desktop whose words the page uses (see src/platform.ts).
  define: {
    __QUILLBAY_PLATFORM__: JSON.stringify(process.env.QUILLBAY_PLATFORM ?? 'linux'),
  },
  esbuild: {
    jsx: 'automatic',
    jsxImportSource: 'preact',
  },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    cssCodeSplit: false,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: 'assets/index.js',
        assetFileNames: 'assets/index[extname]',
      },
    },
  },
  test: {
    environment: 'happy-dom',
    include: ['src/**/*.test.{ts,tsx}'],
    restoreMocks: true,
  },
});
