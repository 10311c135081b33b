// Takes a screenshot of a glTF file of the lit room in three.js, in headless
// Chromium (Debian's /usr/bin/chromium), from the window's camera, with the
// program's own preview beside it when one is given. The page and the files
// are served on 127.0.0.1 only, for the time of the screenshot.
//
// usage: node shoot.mjs MODEL.glb|MODEL.gltf OUT.png [--preview PREVIEW.png]
//            [--angle DEG] [--modules DIR]
// DIR holds the npm packages three and playwright-core (default:
// build/gltf_view/node_modules of the project; README.md tells how to get them).
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

function parseArguments(argv) {
  const options = { angle: 0, modules: path.join(here, '..', '..', 'build', 'gltf_view', 'node_modules') };
  const names = [];
  for (let i = 0; i < argv.length; ++i) {
    if (argv[i] === '--preview') options.preview = argv[++i];
    else if (argv[i] === '--angle') options.angle = Number(argv[++i]);
    else if (argv[i] === '--modules') options.modules = argv[++i];
    else names.push(argv[i]);
  }
  if (names.length !== 2 || !Number.isFinite(options.angle)) {
    throw new Error('usage: node shoot.mjs MODEL.glb|MODEL.gltf OUT.png [--preview PREVIEW.png] [--angle DEG] [--modules DIR]');
  }
  [options.model, options.out] = names;
  return options;
}

const Types = { '.html': 'text/html', '.js': 'text/javascript', '.png': 'image/png',
                '.glb': 'model/gltf-binary', '.gltf': 'model/gltf+json' };

// Serves the page, three.js, the model (/model) and the preview (/preview).
function serve(options) {
  const three = path.join(options.modules, 'three');
  const files = { '/': path.join(here, 'index.html'), '/model': options.model, '/preview': options.preview };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let file = files[url.pathname];
    if (!file && url.pathname.startsWith('/three/')) {
      file = path.join(three, path.normalize(url.pathname.slice('/three/'.length)));
      if (!file.startsWith(three + path.sep)) file = undefined;
    }
    if (!file || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': Types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

async function main() {
  const options = parseArguments(process.argv.slice(2));
  const { chromium } = createRequire(import.meta.url)(path.join(path.resolve(options.modules), 'playwright-core'));
  const server = await serve(options);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'gltf-view-'));
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1000, height: 520 },
    args: ['--no-sandbox', '--disable-gpu', '--enable-unsafe-swiftshader', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage();
    const query = new URLSearchParams({ angle: String(options.angle), ...(options.preview ? { preview: '1' } : {}) });
    await page.goto(`http://127.0.0.1:${server.address().port}/?${query}`);
    await page.waitForFunction(() => window.viewerReady === true);
    const body = await page.$('body');
    const box = await body.evaluate((element) => {
      const r = element.getBoundingClientRect();
      return { width: Math.ceil(Math.max(r.width, element.scrollWidth)), height: Math.ceil(element.scrollHeight) };
    });
    await page.screenshot({ path: options.out, clip: { x: 0, y: 0, ...box } });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`shoot.mjs: ${error.message}`);
  process.exitCode = 1;
});
